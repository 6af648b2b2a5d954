// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/FirmwareReport.h"

#include <array>
#include <cstdio>

#include "platform/Text.h"
#include "updatefiles/SRecord.h"
#include "updatefiles/UpdateFileLimits.h"

namespace checkfiles {

// Formats with at least eight upper-case hex digits; a value above 0xFFFFFFFF prints in full with
// more digits, and the 24-character buffer holds all sixteen digits of a 64-bit value plus the
// terminator.
std::string hex8(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
    return text;
}

namespace {

using Check = updatefiles::FirmwareFileCheck;
using Kind = Check::Kind;

// Only the low byte is printed, so the result is always exactly two digits.
std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// The character the loader's rules found, quoted; "" when the record had none there.
std::string characterOf(const Check::Finding& finding) {
    // A verdict column of 0 means the loader's rules found no character at that place, so an empty
    // quoted string is shown instead of a byte.
    if (finding.verdict.column == 0) return platform::quote("");
    return platform::quote(std::string(1, static_cast<char>(finding.verdict.character)));
}

// Gives the words that complete "N more lines ..." in the constructor's summary; Count is not a
// real kind and gets an empty phrase.
const char* moreText(Kind kind) {
    switch (kind) {
    case Kind::NoEndRecord: return "without an end record";
    case Kind::HeadCut: return "with a cut record head";
    case Kind::CountAbove93: return "with a count field above 93";
    case Kind::BodyCut: return "with a cut record";
    case Kind::EmptyLine: return "that are empty";
    case Kind::LfAlone: return "that end in LF alone";
    case Kind::NoLineEnd: return "without a line end";
    case Kind::LengthMismatch: return "whose count field does not match the line";
    case Kind::NotS: return "that do not begin with S";
    case Kind::UnknownType: return "of an unknown record type";
    case Kind::NotHex: return "with a character that is not a hex digit";
    case Kind::TooShortForAddress: return "too short for their address";
    case Kind::Checksum: return "with a wrong checksum";
    case Kind::AddressBelow: return "whose address is below the data before it";
    case Kind::BeyondFlash: return "with data beyond the flash";
    case Kind::EndWithoutData: return "with an end record before any data";
    case Kind::S8NotEnd: return "with an S8 record";
    case Kind::AfterEnd: return "after the end record";
    case Kind::Count: break;
    }
    return "";
}

}  // namespace

// Builds the sentence for one finding from the fields that walk or judge filled in for its kind;
// fields that belong to other kinds are left at their defaults and are not read.
std::string FirmwareReport::text(const Check::Finding& f) {
    const auto& v = f.verdict;
    switch (f.kind) {
    case Kind::NoEndRecord:
        return "the file ends without an end record (S7 or S9): the transfer stops here with "
               "\"Incorrect reception from file\" and nothing is flashed";
    case Kind::HeadCut:
        return "the file ends inside a record head " + platform::quote(f.field) +
               " without an end record: the transfer stops with \"Incorrect reception from file\"";
    case Kind::CountAbove93:
        // The count field is hex, and the record is 4 + 2 * (count + 1) characters: "93" gives 4 +
        // 2 * 148 = 300, which just fits the buffer, while "94" gives 302 and is refused.
        return "count field " + platform::quote(f.field) + " is above 93: the record (" + std::to_string(f.recordChars) +
               " characters) does not fit the transfer's " + std::to_string(updatefiles::RecordBufferChars) +
               "-character record buffer and is refused";
    case Kind::BodyCut:
        return "the file ends inside this record: its count field " + platform::quote(f.field) + " asks for " +
               std::to_string(f.expectedChars) + " characters after the head, " + std::to_string(f.actualChars) +
               " are left; the transfer stops with \"*Incorrect reception from file\"";
    case Kind::EmptyLine: return "empty line: the transfer takes its line end as the head of a record";
    case Kind::LfAlone:
        return "the line ends in LF alone, not CR LF: the transfer cuts records by their count field, so this one "
               "would take a character of the next line and a loader refuses it";
    case Kind::NoLineEnd:
        // Only the last line whose text is exactly one record long has transferStops set; a longer
        // unterminated line gets the shorter wording.
        return f.transferStops
                   ? "the last line has no line end (CR LF): the transfer stops with \"*Incorrect reception from file\""
                   : "the last line has no line end (CR LF)";
    case Kind::LengthMismatch:
        // atLineEnd marks a mismatch found by the walk, where CR LF was not at the place the count
        // puts it; without it the loader's rules found the mismatch inside the record text.
        if (f.atLineEnd)
            return "count field " + platform::quote(f.field) + " makes the record " + std::to_string(f.expectedChars) +
                   " characters before CR LF, the line has " + std::to_string(f.actualChars);
        return "count field " + platform::quote(f.field) + " does not match the record's " +
               std::to_string(f.actualChars) + " characters after the type";
    case Kind::NotS: return "the record begins with " + characterOf(f) + ", not S";
    case Kind::UnknownType:
        return "record type " + characterOf(f) + " is none a loader takes (S0 S1 S2 S3 S5 S7 S8 S9)";
    case Kind::NotHex:
        // Columns 1 to 4 are the record head; a non-hex digit in the count's columns is read as 0
        // by the transfer, so the record is cut at a different length than the file shows.
        return "column " + std::to_string(v.column) + ": " + characterOf(f) + " is not a hex digit" +
               (v.column <= 4 ? " (in the count field the transfer counts it as 0)" : "");
    case Kind::TooShortForAddress:
        return "the record is too short for its " + std::to_string(updatefiles::SRecord::addressBytes(v.record.type)) +
               "-byte address and checksum";
    case Kind::Checksum: return "checksum " + hex2(v.checksum) + ", the record's bytes give " + hex2(v.expected);
    case Kind::AddressBelow:
        return "address " + hex8(v.record.address) + " is below the end of the data before it (" + hex8(v.limit) +
               "): data addresses must ascend without overlap";
    case Kind::BeyondFlash:
        return "data up to " + hex8(v.dataEnd) + " goes beyond the loader's flash (" + hex8(v.limit) + ")";
    case Kind::EndWithoutData: return "end record without any data before it: a loader flashes nothing";
    case Kind::S8NotEnd:
        return "an S8 record does not end the transfer (only S7 and S9 do): it waits for an acknowledgement and "
               "reads on";
    case Kind::AfterEnd: {
        // A single line of trailing text is named as this line, while several lines are given as a
        // range from the finding's line to lastLine.
        const std::string where = f.line == f.lastLine ? "this line"
                                                       : "lines " + std::to_string(f.line) + " to " +
                                                             std::to_string(f.lastLine);
        return "text after the end record is never sent (" + where + ")";
    }
    case Kind::Count: break;
    }
    return "";
}

// Every finding is counted per kind, but only the first ShownPerKind of each kind become lines.
// Because findings come in line order, lastLine ends at the last one. For example, seven checksum
// findings give five lines and "2 more lines with a wrong checksum (the last is line N)".
FirmwareReport::FirmwareReport(const Check& check) {
    struct Tally {
        size_t count = 0;
        size_t lastLine = 0;
    };
    std::array<Tally, static_cast<size_t>(Kind::Count)> tallies{};
    for (const Check::Finding& finding : check.findings()) {
        Tally& tally = tallies[static_cast<size_t>(finding.kind)];
        ++tally.count;
        tally.lastLine = finding.line;
        if (tally.count > ShownPerKind) continue;
        // Kinds that are not problems (text after the end record) are marked as a note so they are
        // not read as a reason to refuse the file.
        lines_.push_back(std::string(Check::isProblem(finding.kind) ? "" : "note: ") + "line " +
                         std::to_string(finding.line) + ": " + text(finding));
    }
    // The summary lines follow the order of the Kind enum, not line order, and a kind at or under
    // the limit adds nothing.
    for (size_t kind = 0; kind < tallies.size(); ++kind) {
        const Tally& tally = tallies[kind];
        if (tally.count <= ShownPerKind) continue;
        const size_t more = tally.count - ShownPerKind;
        more_.push_back(std::to_string(more) + (more == 1 ? " more line " : " more lines ") +
                        moreText(static_cast<Kind>(kind)) + " (the last is line " + std::to_string(tally.lastLine) +
                        ")");
    }
}

}  // namespace checkfiles
