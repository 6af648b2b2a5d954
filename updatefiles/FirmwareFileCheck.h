// SPDX-License-Identifier: GPL-2.0-or-later
// An S-record firmware file judged before any of it is sent: read the way the update's transfer
// reads it (a 4-character head, then 2 * (count + 1) characters, CR LF included, into a
// 300-character buffer; the end at the first S7 or S9 record), and each record the transfer would
// send judged by the loader's rules (LoaderRecordRules), as the receiver will judge it. A file
// without a problem goes out whole and is taken whole: a receiver is never left in its loader
// with half a flash.
//
// The check at Update stops at the first problem; ferrovane-checkfiles goes on to list them all
// (after a problem, the next record is looked for at the start of the next line).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updatefiles/LoaderRecordRules.h"

namespace updatefiles {

class FirmwareFileCheck {
public:
    enum class Kind {
        // How the transfer reads the file.
        NoEndRecord,     // the file ends before an end record (S7 or S9)
        HeadCut,         // the file ends inside a record's 4-character head
        CountAbove93,    // the record does not fit the transfer's 300-character buffer
        BodyCut,         // the file ends before the characters the count field asks for
        EmptyLine,       // a line with nothing before its line end
        LfAlone,         // the line ends in LF alone: the count cuts the record elsewhere
        NoLineEnd,       // the last line has no line end
        LengthMismatch,  // CR LF is not where the count field puts it, or the count does not match
        // What the loader refuses (LoaderRecordRules).
        NotS,
        UnknownType,
        NotHex,
        TooShortForAddress,
        Checksum,
        AddressBelow,
        BeyondFlash,
        EndWithoutData,
        // The loader ends at an S8 record; the transfer waits for its answer and reads on.
        S8NotEnd,
        // Not a problem: text after the end record, which the transfer never sends.
        AfterEnd,
        Count
    };

    struct Finding {
        Kind kind = Kind::NoEndRecord;
        size_t line = 0;            // 1-based line of the file where the record starts
        std::string field;          // the count field's characters; HeadCut: the rest of the file
        size_t expectedChars = 0;   // BodyCut: after the head; LengthMismatch at the line end: before CR LF
        size_t actualChars = 0;     // BodyCut: left after the head; LengthMismatch: the line's (at the
                                    // line end) or the characters after the type (in the record)
        size_t recordChars = 0;     // CountAbove93: head and body
        bool atLineEnd = false;     // LengthMismatch: found where the count field puts the line end
        bool transferStops = false; // NoLineEnd: the last record is cut by its missing line end
        size_t lastLine = 0;        // AfterEnd: the last line with text
        LoaderRecordRules::Verdict verdict;  // the loader's refusals: column, character, checksum, address
    };

    enum class Mode { FirstProblem, AllProblems };

    FirmwareFileCheck(std::string_view file, Mode mode);

    // Problems in line order (and the note on text after the end record).
    const std::vector<Finding>& findings() const { return findings_; }
    size_t problemCount() const { return problemCount_; }
    bool sound() const { return problemCount_ == 0; }
    static bool isProblem(Kind kind) { return kind != Kind::AfterEnd; }

    // Records that the loader takes, by type digit; data bytes of the S1, S2 and S3 among them.
    size_t records() const;
    const std::array<size_t, 10>& recordsOfType() const { return recordsOfType_; }
    uint64_t dataBytes() const { return dataBytes_; }
    // Lowest data address and the address after the highest data byte (both 0 without data).
    uint64_t dataStart() const { return dataStart_; }
    uint64_t dataEnd() const { return dataEnd_; }
    // The text of "VERSION=<text>;" in the data, as the simulated receiver would report it.
    const std::optional<std::string>& versionMarker() const { return versionMarker_; }
    // The data carry the stand-in mark (StandIn.h).
    bool standIn() const { return standIn_; }

private:
    // False once the check is to stop.
    bool walk(std::string_view file);
    // One line's text (line end removed) as the loader takes it; with takeIn, a sound record counts
    // and its data go into the image. False once the check is to stop.
    bool judge(std::string_view text, size_t line, bool takeIn);
    // False once the check is to stop.
    bool report(Finding finding);

    Mode mode_;
    LoaderRecordRules rules_;
    std::vector<Finding> findings_;
    size_t problemCount_ = 0;
    std::array<size_t, 10> recordsOfType_{};
    uint64_t dataBytes_ = 0, dataStart_ = 0, dataEnd_ = 0;
    std::vector<uint8_t> image_;
    std::optional<std::string> versionMarker_;
    bool standIn_ = false;
};

}  // namespace updatefiles
