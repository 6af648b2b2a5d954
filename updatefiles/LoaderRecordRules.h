// SPDX-License-Identifier: GPL-2.0-or-later
// What the receiver's flash loader takes, record by record: the one set of rules that the check at
// Update, ferrovane-checkfiles and the simulated loader all apply, so a file the check passes is a
// file the loader takes whole, and the reverse.
//
// A record line is "S", a type the loader knows (0 1 2 3 5 7 8 9), then hex digit pairs: the
// count (the bytes after it), the address (2, 3 or 4 bytes by type), data, and the checksum, the
// ones' complement of the low byte of the sum of count, address and data; the line ends in CR LF.
// Data (S1, S2, S3) must ascend without overlap and stay inside the flash. An end record (S7, S8,
// S9) with no data byte taken before it is refused: a flash with nothing in it would not boot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "updatefiles/SRecord.h"

namespace updatefiles {

class LoaderRecordRules {
public:
    enum class Problem {
        None,
        NoCrLf,              // the line does not end in CR LF
        NotS,                // the first character is not "S"
        UnknownType,         // a type the loader does not know
        NotHex,              // a character after the type that is no hex digit
        LengthMismatch,      // the count field does not match the characters of the line
        TooShortForAddress,  // the count leaves no room for the address and the checksum
        Checksum,            // the checksum does not match the record's bytes
        AddressBelow,        // data below the end of the data taken before
        BeyondFlash,         // data past the end of the flash
        EndWithoutData,      // an end record before any data byte
    };

    struct Verdict {
        Problem problem = Problem::None;
        bool end = false;        // taken, and an end record: the loader flashes what it took
        SRecord record;          // the record once its form is sound; its type from the type's check on
        size_t column = 0;       // NotS, UnknownType, NotHex: 1-based column of the character (0: none)
        uint8_t character = 0;   // NotS, UnknownType, NotHex: the character
        size_t textChars = 0;    // LengthMismatch: the characters after the type
        uint8_t checksum = 0;    // Checksum: the record's checksum byte ...
        uint8_t expected = 0;    // ... and the one its bytes give
        uint64_t dataEnd = 0;    // AddressBelow, BeyondFlash: the address after the record's data
        uint64_t limit = 0;      // AddressBelow: the end of the data before; BeyondFlash: the flash's size

        bool taken() const { return problem == Problem::None; }
    };

    // A new transfer: nothing taken yet.
    void start();
    // One line as the loader receives it: every character before its LF, the CR included.
    Verdict take(std::string_view line);
    // A record's text without its line end, for a reader that judged the line end itself.
    Verdict takeRecord(std::string_view text);
    // The record's own form alone (S, type, hex, count, checksum), without the transfer's state.
    static Verdict read(std::string_view text);
    // One line of text for a trace or a message: what is wrong.
    static std::string describe(const Verdict& verdict);

private:
    uint64_t nextAddress_ = 0;  // lowest address the next data record may use
    uint64_t dataBytes_ = 0;
};

}  // namespace updatefiles
