// A second opinion on an S-record firmware file before it is sent: reads it the way the update's
// transfer will (records cut by their count field, a 300-character record buffer, the end at the
// first S7 or S9) and checks each record the way a loader does (CR LF line ends, hex digits,
// count, checksum, data addresses ascending without overlap, data before the end record).
// It shares no code with the transfer; it decides nothing for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace checkfiles {

struct FirmwareProblem {
    size_t line = 0;  // 1-based line of the file where the record starts
    std::string text;
};

class FirmwareFileCheck {
public:
    static constexpr size_t RecordBuffer = 300;  // head and body of one record in the transfer
    static constexpr size_t ShownPerKind = 5;    // further problems of a kind are only counted

    explicit FirmwareFileCheck(std::string_view file);

    // Problems in line order, at most ShownPerKind of each kind.
    const std::vector<FirmwareProblem>& problems() const { return problems_; }
    // One line per kind with problems beyond those shown: how many more, and the last line.
    std::vector<std::string> moreProblems() const;
    size_t problemCount() const { return problemCount_; }
    bool sound() const { return problemCount_ == 0; }

    // Records that a loader would take, by type digit; data bytes of the S1, S2 and S3 among them.
    size_t records() const;
    const std::array<size_t, 10>& recordsOfType() const { return recordsOfType_; }
    uint64_t dataBytes() const { return dataBytes_; }
    // Lowest data address and the address after the highest data byte (both 0 without data).
    uint64_t dataStart() const { return dataStart_; }
    uint64_t dataEnd() const { return dataEnd_; }
    // The text of "VERSION=<text>;" in the data as the simulated receiver would report it.
    const std::optional<std::string>& versionMarker() const { return versionMarker_; }

private:
    enum Kind {
        NoEndRecord, HeadCut, CountAboveBuffer, BodyCut, EmptyLine, LfAlone, NoLineEnd, LengthMismatch,
        NotS, UnknownType, NotHex, TooShortForAddress, Checksum, AddressBelow, BeyondFlash,
        EndWithoutData, S8NotEnd, AfterEnd, KindCount
    };
    struct Tally {
        size_t count = 0;
        size_t lastLine = 0;
    };

    void walk(std::string_view file);
    // Checks one line's text (line end removed) as a loader does; with takeIn, a sound record
    // counts and its data go into the image.
    void checkContent(std::string_view text, size_t line, bool lengthReported, bool takeIn);
    void report(Kind kind, size_t line, std::string text);

    std::vector<FirmwareProblem> problems_;
    std::array<Tally, KindCount> tallies_{};
    size_t problemCount_ = 0;
    std::array<size_t, 10> recordsOfType_{};
    uint64_t dataBytes_ = 0, dataStart_ = 0, dataEnd_ = 0;
    uint64_t nextAddress_ = 0;  // lowest address the next data record may use
    std::vector<uint8_t> image_;
    std::optional<std::string> versionMarker_;
};

}  // namespace checkfiles
