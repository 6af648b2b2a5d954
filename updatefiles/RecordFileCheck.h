// The firmware file checked before the update sends any of it: read the way the transfer reads
// it (a 4-character head, then 2 * (count + 1) characters, CR LF included; the end at the first
// S7 or S9 record), each record as a loader checks it. Finds only what would stop the transfer
// halfway or make the loader refuse a record, and stops at the first: a receiver left in its
// loader with half a flash is what it prevents. The first character of a record, its type,
// addresses and anything after the end record are not judged: the transfer sends them as they are.
//
// The file is taken in pieces of any size, in order, so a caller can read it in chunks; at most
// one record (300 characters) is kept between pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updatefiles/UpdateFileLimits.h"

namespace updatefiles {

class RecordFileCheck {
public:
    enum class Problem {
        None,
        NoEndRecord,     // the file ends before an S7 or S9 record (or inside a record's head)
        EmptyLine,       // a line with nothing before its line end
        CountNotHex,     // a count-field character (column 3 or 4) that is no hexadecimal digit
        CountAbove93,    // count above 0x93: the record does not fit the transfer's buffer
        RecordCut,       // the file ends before the characters the count field asks for
        NotCrLf,         // the line ends in LF alone or CR alone
        LengthMismatch,  // CR LF is not where the count field puts the end of the line
        NotHex,          // a character after the S that is no hexadecimal digit
        NoChecksum,      // count 0: the record has no byte for its checksum
        Checksum,        // the checksum does not match the record's bytes
    };

    struct Finding {
        Problem problem = Problem::None;
        size_t line = 0;        // 1-based line where the record starts (each record before is one line)
        size_t column = 0;      // NotHex, CountNotHex: 1-based column of the character
        uint8_t character = 0;  // NotHex, CountNotHex: the character
        uint32_t count = 0;     // CountAbove93, RecordCut: the count field's value
        uint8_t checksum = 0;   // Checksum: the record's checksum byte ...
        uint8_t expected = 0;   // ... and the one its bytes give
    };

    // The next bytes of the file. Ignored once done().
    void take(std::string_view bytes);
    // The file ends after the bytes taken.
    void finish();

    // The end record was taken or a problem found: later bytes change nothing.
    bool done() const { return ended_ || finding_.problem != Problem::None; }
    // The end record was taken and nothing before it would stop the transfer.
    bool sound() const { return ended_ && finding_.problem == Problem::None; }
    const Finding& finding() const { return finding_; }
    // Records taken whole and found sound, the end record included.
    size_t records() const { return records_; }

private:
    // The head is complete: the body's length, or a problem.
    void examineHead();
    // Head and body are complete: the record's line end, characters and checksum.
    void examineRecord();
    void report(Problem problem);

    std::array<char, RecordBufferChars> record_{};
    size_t have_ = 0;               // characters of the current record taken so far
    size_t need_ = RecordHeadChars; // the head's, then the whole record's length
    uint32_t count_ = 0;            // the current record's count field, once its head is taken
    bool ended_ = false;
    size_t records_ = 0;
    Finding finding_;
};

}  // namespace updatefiles
