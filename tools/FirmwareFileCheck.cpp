/*
 * Checks an S-record firmware file the way its transfer reads it, recording each finding with its
 * line number. The constructor runs walk, which cuts the text into records by their count field
 * or, failing that, by line. walk hands each record's text to checkContent, which validates type,
 * hex digits, length and checksum and copies data records into image_. After walk returns, the
 * version marker is looked up in that image, which is then emptied. report counts every finding,
 * keeps text for the first ShownPerKind of each kind and the last line of each, and moreProblems
 * turns the rest into summary lines.
 */
#include "tools/FirmwareFileCheck.h"

#include <algorithm>
#include <cstdio>

#include "platform/Text.h"
#include "updatefiles/SRecord.h"
#include "updatefiles/UpdateFileLimits.h"
#include "updatefiles/VersionMarker.h"

namespace checkfiles {

using updatefiles::SRecord;

namespace {

// What the transfer makes of a count-field character: non-hex digits count as 0.
unsigned transferDigit(char c) { return static_cast<unsigned>(std::max(SRecord::hexDigit(c), 0)); }

// At least eight hex digits, zero padded; wider values print in full.
std::string hex8(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
    return text;
}

std::string hex2(unsigned value) {
    char text[8];
    // Only the low byte is printed, so a checksum always shows as two digits.
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// Characters that may follow the end record without being reported; 0x1A is Ctrl-Z.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1A'; }

}  // namespace

FirmwareFileCheck::FirmwareFileCheck(std::string_view file) {
    walk(file);
    versionMarker_ = updatefiles::findVersionMarker(image_);
    // The data image is needed only for the marker search, so it is released here.
    image_ = {};
}

void FirmwareFileCheck::walk(std::string_view file) {
    size_t pos = 0;
    size_t line = 1;
    // Moves pos forward and adds the newlines skipped over, so line stays the number of the line
    // pos is on.
    const auto advanceTo = [&](size_t next) {
        line += static_cast<size_t>(std::count(file.begin() + static_cast<std::ptrdiff_t>(pos),
                                               file.begin() + static_cast<std::ptrdiff_t>(next), '\n'));
        pos = next;
    };
    for (;;) {
        if (pos == file.size()) {
            report(NoEndRecord, line,
                   "the file ends without an end record (S7 or S9): the transfer stops here with "
                   "\"Incorrect reception from file\" and nothing is flashed");
            return;
        }
        if (file.size() - pos < 4) {
            report(HeadCut, line,
                   "the file ends inside a record head " + platform::quote(file.substr(pos)) +
                       " without an end record: the transfer stops with \"Incorrect reception from file\"");
            return;
        }
        const std::string_view head = file.substr(pos, 4);
        const size_t lf = file.find('\n', pos);
        if (head[0] == '\n' || (head[0] == '\r' && head[1] == '\n')) {
            report(EmptyLine, line, "empty line: the transfer takes its line end as the head of a record");
            advanceTo(lf + 1);
            continue;
        }
        // Count "10" means 16 bytes of address, data and checksum, or 32 characters. That makes
        // recordLength = 4 + 2 * 17 = 38: the head's 4, those 32, and the 2 of CR LF.
        const unsigned count = transferDigit(head[2]) * 16 + transferDigit(head[3]);
        const size_t recordLength = 4 + 2 * (count + 1);
        const bool isEnd = head[1] == '7' || head[1] == '9';
        bool aligned = false;
        bool lengthReported = false;
        if (recordLength > RecordBuffer) {
            report(CountAboveBuffer, line,
                   "count field " + platform::quote(head.substr(2)) + " is above 93: the record (" +
                       std::to_string(recordLength) + " characters) does not fit the transfer's " +
                       std::to_string(RecordBuffer) + "-character record buffer and is refused");
        } else if (recordLength - 2 == file.size() - pos && lf == std::string_view::npos) {
            report(NoLineEnd, line,
                   "the last line has no line end (CR LF): the transfer stops with \"*Incorrect reception from file\"");
            checkContent(file.substr(pos), line, false, true);
            return;
        } else if (recordLength > file.size() - pos && lf == std::string_view::npos) {
            report(BodyCut, line,
                   "the file ends inside this record: its count field " + platform::quote(head.substr(2)) +
                       " asks for " + std::to_string(recordLength - 4) + " characters after the head, " +
                       std::to_string(file.size() - pos - 4) +
                       " are left; the transfer stops with \"*Incorrect reception from file\"");
            return;
        } else if (recordLength <= file.size() - pos) {
            const std::string_view body = file.substr(pos, recordLength - 2);
            aligned = file.substr(pos + recordLength - 2, 2) == "\r\n" && body.find('\n') == std::string_view::npos;
        }
        size_t textEnd = 0;
        size_t next = 0;
        if (aligned) {
            textEnd = pos + recordLength - 2;
            next = pos + recordLength;
        } else if (lf == std::string_view::npos) {
            report(NoLineEnd, line, "the last line has no line end (CR LF)");
            textEnd = next = file.size();
        } else {
            const bool crLf = lf > pos && file[lf - 1] == '\r';
            textEnd = crLf ? lf - 1 : lf;
            next = lf + 1;
            if (recordLength > RecordBuffer) {
                // already reported: the transfer refuses this record whatever its line holds
            } else if (!crLf) {
                report(LfAlone, line,
                       "the line ends in LF alone, not CR LF: the transfer cuts records by their count "
                       "field, so this one would take a character of the next line and a loader refuses it");
            } else {
                report(LengthMismatch, line,
                       "count field " + platform::quote(head.substr(2)) + " makes the record " +
                           std::to_string(recordLength - 2) + " characters before CR LF, the line has " +
                           std::to_string(textEnd - pos));
                // Keeps checkContent from reporting the same length mismatch a second time.
                lengthReported = true;
            }
        }
        // A record the transfer refuses never reaches a loader: later records are not judged against it.
        checkContent(file.substr(pos, textEnd - pos), line, lengthReported, recordLength <= RecordBuffer);
        advanceTo(next);
        if (!isEnd) continue;
        // The transfer sends nothing after its end record.
        const std::string_view rest = file.substr(pos);
        const auto text = std::find_if(rest.begin(), rest.end(), [](char c) { return !isBlank(c); });
        if (text != rest.end()) {
            // first is the line of the first non-blank character. last is the final line holding
            // any character, not counting the empty line after a closing LF.
            const size_t first = line + static_cast<size_t>(std::count(rest.begin(), text, '\n'));
            const size_t last = line + static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n')) -
                                (rest.back() == '\n' ? 1 : 0);
            const std::string where =
                first == last ? "this line" : "lines " + std::to_string(first) + " to " + std::to_string(last);
            report(AfterEnd, first, "text after the end record is never sent (" + where + ")");
        }
        return;
    }
}

void FirmwareFileCheck::checkContent(std::string_view text, size_t line, bool lengthReported, bool takeIn) {
    // checkContent reports at most one finding per record: each check returns at its finding, and
    // the S8 report is the last step before counting.
    if (text.empty() || text[0] != 'S') {
        report(NotS, line, "the record begins with " + platform::quote(text.substr(0, 1)) + ", not S");
        return;
    }
    const char type = text.size() > 1 ? text[1] : '\0';
    const size_t addressLength = SRecord::addressBytes(type);
    if (addressLength == 0) {
        report(UnknownType, line,
               "record type " + platform::quote(text.substr(1, 1)) +
                   " is none a loader takes (S0 S1 S2 S3 S5 S7 S8 S9)");
        return;
    }
    // Digits are checked from the count field on, so a bad character there is reported even though
    // the transfer reads it as 0.
    for (size_t i = 2; i < text.size(); ++i) {
        if (SRecord::hexDigit(text[i]) >= 0) continue;
        report(NotHex, line,
               "column " + std::to_string(i + 1) + ": " + platform::quote(text.substr(i, 1)) + " is not a hex digit" +
                   (i < 4 ? " (in the count field the transfer counts it as 0)" : ""));
        return;
    }
    std::vector<uint8_t> bytes;  // count, address, data, checksum
    // Pairs of digits become bytes; an odd trailing digit is left out and caught by the length
    // test below.
    for (size_t i = 2; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(SRecord::hexDigit(text[i]) * 16 + SRecord::hexDigit(text[i + 1])));
    // The count byte counts the bytes after it, so a whole record has count + 1 entries in bytes.
    if (text.size() % 2 != 0 || bytes.empty() || bytes[0] + 1u != bytes.size()) {
        if (!lengthReported)
            report(LengthMismatch, line,
                   "count field " + platform::quote(text.substr(2, 2)) + " does not match the record's " +
                       std::to_string(text.size() - 2) + " characters after the type");
        return;
    }
    // addressLength + 1 is the least count: an address and a checksum with no data bytes.
    if (bytes[0] < addressLength + 1) {
        report(TooShortForAddress, line, "the record is too short for its " + std::to_string(addressLength) +
                                             "-byte address and checksum");
        return;
    }
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
    // The checksum is the ones' complement of the low byte of the sum of count, address and data:
    // a sum of 0x1F3 gives 0x0C.
    const unsigned expected = ~sum & 0xFFu;
    if (expected != bytes.back()) {
        report(Checksum, line, "checksum " + hex2(bytes.back()) + ", the record's bytes give " + hex2(expected));
        return;
    }
    // A record the transfer refuses adds no data, no address and no type count.
    if (!takeIn) return;
    uint64_t address = 0;
    for (size_t i = 0; i < addressLength; ++i) address = address << 8 | bytes[1 + i];
    if (type == '1' || type == '2' || type == '3') {
        const size_t dataLength = bytes.size() - 2 - addressLength;
        const uint64_t end = address + dataLength;
        // nextAddress_ is one past the last byte taken in, so records must ascend without overlap;
        // gaps are allowed and stay 0xFF in image_.
        if (address < nextAddress_) {
            report(AddressBelow, line,
                   "address " + hex8(address) + " is below the end of the data before it (" + hex8(nextAddress_) +
                       "): data addresses must ascend without overlap");
            return;
        }
        if (end > updatefiles::FlashCapacityBytes) {
            report(BeyondFlash, line,
                   "data up to " + hex8(end) + " goes beyond the loader's flash (" +
                       hex8(updatefiles::FlashCapacityBytes) + ")");
            return;
        }
        if (image_.size() < end) image_.resize(static_cast<size_t>(end), 0xFF);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(1 + addressLength), bytes.end() - 1,
                  image_.begin() + static_cast<std::ptrdiff_t>(address));
        // Only the first data record sets dataStart_, and since addresses ascend it is the lowest.
        if (dataBytes_ == 0) dataStart_ = address;
        dataBytes_ += dataLength;
        dataEnd_ = nextAddress_ = end;
    } else if ((type == '7' || type == '9') && dataBytes_ == 0) {
        report(EndWithoutData, line, "end record without any data before it: a loader flashes nothing");
        return;
    } else if (type == '8') {
        // S8 is reported but still counted, and walk goes on past it because only S7 and S9 end
        // the loop.
        report(S8NotEnd, line,
               "an S8 record does not end the transfer (only S7 and S9 do): it waits for an acknowledgement "
               "and reads on");
    }
    ++recordsOfType_[static_cast<size_t>(type - '0')];
}

void FirmwareFileCheck::report(Kind kind, size_t line, std::string text) {
    ++problemCount_;
    Tally& tally = tallies_[kind];
    ++tally.count;
    tally.lastLine = line;
    // Every finding is counted, but only the first ShownPerKind of each kind keep their text.
    if (tally.count <= ShownPerKind) problems_.push_back({line, std::move(text)});
}

std::vector<std::string> FirmwareFileCheck::moreProblems() const {
    // Indexed by Kind, so the order of these phrases must follow the Kind values.
    static const char* const what[KindCount] = {
        "without an end record", "with a cut record head", "with a count field above 93",
        "with a cut record", "that are empty", "that end in LF alone", "without a line end",
        "whose count field does not match the line", "that do not begin with S", "of an unknown record type",
        "with a character that is not a hex digit", "too short for their address", "with a wrong checksum",
        "whose address is below the data before it", "with data beyond the flash", "with an end record before any data",
        "with an S8 record", "after the end record"};
    std::vector<std::string> lines;
    for (size_t kind = 0; kind < KindCount; ++kind) {
        const Tally& tally = tallies_[kind];
        if (tally.count <= ShownPerKind) continue;
        const size_t more = tally.count - ShownPerKind;
        lines.push_back(std::to_string(more) + (more == 1 ? " more line " : " more lines ") + what[kind] +
                        " (the last is line " + std::to_string(tally.lastLine) + ")");
    }
    return lines;
}

size_t FirmwareFileCheck::records() const {
    size_t total = 0;
    // Counts only records that checkContent took in, so refused or failing records are left out.
    for (size_t n : recordsOfType_) total += n;
    return total;
}

}  // namespace checkfiles
