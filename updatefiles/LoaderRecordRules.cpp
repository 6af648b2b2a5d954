// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatefiles/LoaderRecordRules.h"

#include <cstdio>

#include "updatefiles/HexDigitValue.h"
#include "updatefiles/UpdateFileLimits.h"

namespace updatefiles {

// Without this reset a second transfer on the same object would refuse data below the first one's
// end and could pass an end record with no data of its own.
void LoaderRecordRules::start() {
    nextAddress_ = 0;
    dataBytes_ = 0;
}

// An empty line or one without a final CR is NoCrLf; otherwise the CR is cut off and the rest
// judged as a record.
LoaderRecordRules::Verdict LoaderRecordRules::take(std::string_view line) {
    if (line.empty() || line.back() != '\r') {
        Verdict verdict;
        verdict.problem = Problem::NoCrLf;
        return verdict;
    }
    return takeRecord(line.substr(0, line.size() - 1));
}

// Form first, then transfer state. Only a data record that is taken moves nextAddress_ and
// dataBytes_, so a refused record leaves the state as it was. Records that are neither data nor
// end (S0, S5) pass without touching it.
LoaderRecordRules::Verdict LoaderRecordRules::takeRecord(std::string_view text) {
    Verdict verdict = read(text);
    if (!verdict.taken()) return verdict;
    const SRecord& record = verdict.record;
    if (record.isData()) {
        // Computed in 64 bits, so an S3 at FFFFFFF0 with 16 bytes ends at 100000000 instead of
        // wrapping to 0 and passing the flash check.
        const uint64_t end = uint64_t{record.address} + record.data.size();
        verdict.dataEnd = end;
        // A record may start exactly at the previous end: after data ending at 0x110, a record at
        // 0x110 is taken and one at 0x100 is AddressBelow.
        if (record.address < nextAddress_) {
            verdict.problem = Problem::AddressBelow;
            verdict.limit = nextAddress_;
            return verdict;
        }
        // end is one past the last byte, so data ending exactly at the flash's size is taken.
        if (end > FlashCapacityBytes) {
            verdict.problem = Problem::BeyondFlash;
            verdict.limit = FlashCapacityBytes;
            return verdict;
        }
        nextAddress_ = end;
        dataBytes_ += record.data.size();
    } else if (record.isEnd()) {
        // dataBytes_ counts bytes, not records, so data records that carry no bytes do not allow
        // an end record.
        if (dataBytes_ == 0) {
            verdict.problem = Problem::EndWithoutData;
            return verdict;
        }
        verdict.end = true;
    }
    return verdict;
}

LoaderRecordRules::Verdict LoaderRecordRules::read(std::string_view text) {
    Verdict verdict;
    // An empty text reports column 0 and character 0, as there is no character to show.
    if (text.empty() || text[0] != 'S') {
        verdict.problem = Problem::NotS;
        verdict.column = text.empty() ? 0 : 1;
        verdict.character = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
        return verdict;
    }
    // A bare "S" yields type '\0', which addressBytes refuses, so it is reported as UnknownType
    // with column 0.
    const char type = text.size() > 1 ? text[1] : '\0';
    verdict.record.type = type;
    const size_t addressLength = SRecord::addressBytes(type);
    if (addressLength == 0) {
        verdict.problem = Problem::UnknownType;
        verdict.column = text.size() > 1 ? 2 : 0;
        verdict.character = static_cast<uint8_t>(type);
        return verdict;
    }
    // Every character after the type must be hex before any length is judged, so a stray character
    // is reported by its column, not as a length problem.
    for (size_t i = 2; i < text.size(); ++i) {
        bool digit = false;
        HexDigitValue(static_cast<uint8_t>(text[i]), &digit);
        if (digit) continue;
        verdict.problem = Problem::NotHex;
        verdict.column = i + 1;
        verdict.character = static_cast<uint8_t>(text[i]);
        return verdict;
    }
    const auto byteAt = [&](size_t i) {
        return static_cast<uint8_t>(HexDigitValue(static_cast<uint8_t>(text[i])) * 16 +
                                    HexDigitValue(static_cast<uint8_t>(text[i + 1])));
    };
    // Example: "S1050000AABBcs" has 12 characters after the type, so 6 pairs, and count 05 + 1 = 6
    // matches.
    const size_t pairs = (text.size() - 2) / 2;  // count, address, data, checksum
    // An odd length leaves half a byte. byteAt(2) is evaluated only when pairs is at least 1, so
    // it never reads past the text.
    if (text.size() % 2 != 0 || pairs == 0 || byteAt(2) + 1u != pairs) {
        verdict.problem = Problem::LengthMismatch;
        verdict.textChars = text.size() - 2;
        return verdict;
    }
    const size_t count = byteAt(2);
    // The count must cover the address and the checksum: an S1 needs at least 3, an S3 at least 5.
    if (count < addressLength + 1) {
        verdict.problem = Problem::TooShortForAddress;
        return verdict;
    }
    unsigned sum = 0;
    // All pairs but the last, which is the checksum, are summed; the cast to uint8_t keeps only
    // the low byte of the complement.
    for (size_t i = 0; i + 1 < pairs; ++i) sum += byteAt(2 + 2 * i);
    const uint8_t checksum = byteAt(text.size() - 2);
    const auto expected = static_cast<uint8_t>(~sum);
    if (checksum != expected) {
        verdict.problem = Problem::Checksum;
        verdict.checksum = checksum;
        verdict.expected = expected;
        return verdict;
    }
    SRecord& record = verdict.record;
    // The address is big-endian and begins at the second pair, text offset 4.
    for (size_t i = 0; i < addressLength; ++i) record.address = record.address << 8 | byteAt(4 + 2 * i);
    // Data are the pairs after the count and the address, up to but not including the checksum.
    for (size_t i = 1 + addressLength; i + 1 < pairs; ++i) record.data.push_back(byteAt(2 + 2 * i));
    return verdict;
}

std::string LoaderRecordRules::describe(const Verdict& verdict) {
    char text[128];
    switch (verdict.problem) {
    case Problem::None: return "";
    case Problem::NoCrLf: return "line does not end in CR LF";
    case Problem::NotS: return "record does not begin with S";
    case Problem::UnknownType:
        // A type character outside printable ASCII is shown as '?' so the message stays one line
        // of plain text.
        std::snprintf(text, sizeof text, "record type S%c not taken", verdict.character >= 0x20 && verdict.character < 0x7F ? verdict.character : '?');
        return text;
    case Problem::NotHex:
        return "character that is not a hex digit in column " + std::to_string(verdict.column);
    case Problem::LengthMismatch: return "count field does not match the record's length";
    case Problem::TooShortForAddress: return "record too short for its address";
    case Problem::Checksum:
        std::snprintf(text, sizeof text, "checksum %02X wrong (the record's bytes give %02X)", verdict.checksum,
                      verdict.expected);
        return text;
    case Problem::AddressBelow:
        std::snprintf(text, sizeof text, "address %08X below the end of the previous data (%08llX)",
                      static_cast<unsigned>(verdict.record.address), static_cast<unsigned long long>(verdict.limit));
        return text;
    case Problem::BeyondFlash:
        std::snprintf(text, sizeof text, "data up to %08llX beyond the end of the flash (%08llX)",
                      static_cast<unsigned long long>(verdict.dataEnd), static_cast<unsigned long long>(verdict.limit));
        return text;
    case Problem::EndWithoutData: return "end record without any data: nothing flashed";
    }
    // Reached only for a value outside the listed problems.
    return "";
}

}  // namespace updatefiles
