// SPDX-License-Identifier: GPL-2.0-or-later
// The check that refuses a firmware file before anything is sent, as the Update command makes it
// (the first problem): a table of faulty files with the finding each must give, the sound files
// beside them; the shipped layout; and what text after the end record is (a note, never sent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "updatefiles/FirmwareFileCheck.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/SRecordWriter.h"

using updatefiles::FirmwareFileCheck;
using Kind = FirmwareFileCheck::Kind;

namespace {

using Lines = std::vector<std::string>;

// S0, S3 at 0 (16 bytes), S3 at 0x10 (16), S3 at 0x20 (8), S7: five lines.
Lines sampleLines() { return updatefiles::SRecordWriter::records(updatefiles::FirmwareImage::make(40, "1.2")); }

// Each line already ends with its own line end, so plain concatenation gives the file's text.
std::string join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// Built once when the file's statics are set up; every case that does not change the sample uses
// it.
const std::string Sample = join(sampleLines());

// The sample with line `number` (1-based) replaced; "" drops it.
std::string sampleWith(size_t number, const std::string& replacement) {
    // number is 1-based. An empty replacement adds nothing to join, so that line drops out of the
    // file.
    Lines lines = sampleLines();
    lines[number - 1] = replacement;
    return join(lines);
}

// The sample with `line` put in front of line `number`.
std::string sampleInserting(size_t number, const std::string& line) {
    Lines lines = sampleLines();
    // The new line comes before the line that was at number, so it takes that number itself.
    lines.insert(lines.begin() + static_cast<long>(number - 1), line);
    return join(lines);
}

// The sample with the character at `column` (1-based) of line `number` replaced.
std::string sampleWithCharacter(size_t number, size_t column, char c) {
    Lines lines = sampleLines();
    // The line keeps its length and only one character changes, so any finding is about that
    // character alone.
    lines[number - 1][column - 1] = c;
    return join(lines);
}

// Upper-case hex, zero-padded to digits: hex(0x47, 2) gives "47" and hex(0x10, 8) gives
// "00000010".
std::string hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// A data record of count bytes of 0x41 at address, so the record itself is well formed.
std::string s3(uint32_t address, size_t count) {
    const std::vector<uint8_t> data(count, 0x41);
    return updatefiles::SRecordWriter::record('3', address, data.data(), data.size());
}

// What the check found first, in one line: "sound", or the problem with its line and details.
std::string firstFinding(const std::string& file) {
    // In FirstProblem mode the check stops at the first problem, as it does at Update.
    const FirmwareFileCheck check(file, FirmwareFileCheck::Mode::FirstProblem);
    if (check.sound()) return "sound";
    // The names are indexed by the enumerator's value, so they must stay in Kind's order.
    static const char* const names[] = {
        "NoEndRecord", "HeadCut", "CountAbove93", "BodyCut", "EmptyLine", "LfAlone", "NoLineEnd",
        "LengthMismatch", "NotS", "UnknownType", "NotHex", "TooShortForAddress", "Checksum", "AddressBelow",
        "BeyondFlash", "EndWithoutData", "S8NotEnd", "AfterEnd"};
    // The last finding is taken as the problem.
    const FirmwareFileCheck::Finding& f = check.findings().back();
    const auto& v = f.verdict;
    // The line number is the one the check reports, counting from 1.
    std::string text = std::string(names[static_cast<int>(f.kind)]) + " line " + std::to_string(f.line);
    switch (f.kind) {
    case Kind::CountAbove93: text += " count " + f.field; break;
    // The column is 1-based, as in the cases, and the character is printed as two hex digits.
    case Kind::NotHex: text += " column " + std::to_string(v.column) + " char " + hex(v.character, 2); break;
    case Kind::Checksum: text += " checksum " + hex(v.checksum, 2) + " expected " + hex(v.expected, 2); break;
    case Kind::AddressBelow: text += " address " + hex(v.record.address, 8) + " below " + hex(v.limit, 8); break;
    case Kind::BeyondFlash: text += " up to " + hex(v.dataEnd, 8); break;
    default: break;
    }
    // Only one problem may be counted in FirstProblem mode, even in files with more than one
    // fault.
    EXPECT_EQ(check.problemCount(), 1u) << "the check at Update stops at the first problem";
    return text;
}

}  // namespace

// Every faulty file must give exactly its named finding, and every sound variant must give
// "sound".
TEST(FirmwareFileCheck, TheFirstProblemOfEachFaultyFile) {
    // S1 at 0 with the data 41 42: its bytes 05 00 00 41 42 give the checksum 77.
    const std::string s1 = "S1050000414277\r\n";
    const std::vector<uint8_t> longest(142, 0x5A);  // 4 address bytes + 142 + checksum = count 0x93
    // Each sample S3 line with 16 data bytes is 46 characters before CR LF, and its count field is
    // 15: 4 address bytes, 16 data bytes and a checksum.
    const Lines lines = sampleLines();
    const struct {
        const char* legend;
        std::string file;
        std::string finding;
    } cases[] = {
        {"the sample: S0, three S3, S7", Sample, "sound"},
        {"an S1 record with its right checksum", sampleWith(2, s1), "sound"},
        {"count field 93 is the longest that fits",
         sampleInserting(5, updatefiles::SRecordWriter::record('3', 0x28, longest.data(), longest.size())), "sound"},
        {"lower-case hex digits: the transfer and the loader both take them", [] {
             std::string text = Sample;
             for (char& c : text) c = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
             return text;
         }(), "sound"},
        {"an S9 record ends the transfer", sampleWith(5, updatefiles::SRecordWriter::record('9', 0, nullptr, 0)),
         "sound"},
        {"text after the end record is never sent: a note, not a problem", Sample + "garbage\nS3ZZ\r\n", "sound"},

        {"the S7 record dropped", sampleWith(5, ""), "NoEndRecord line 5"},
        {"an empty file", "", "NoEndRecord line 1"},
        {"cut inside the end record's head", sampleWith(5, "S7"), "HeadCut line 5"},
        {"cut inside the end record's body", Sample.substr(0, Sample.size() - 4), "BodyCut line 5"},
        {"the last line without CR LF", Sample.substr(0, Sample.size() - 2), "NoLineEnd line 5"},
        {"count field 94", sampleWith(2, "S394" + lines[1].substr(4)), "CountAbove93 line 2 count 94"},
        {"count field FF", sampleWith(2, "S3FF" + lines[1].substr(4)), "CountAbove93 line 2 count FF"},
        {"count field with G: the transfer counts it as 0", sampleWithCharacter(3, 4, 'G'),
         "NotHex line 3 column 4 char 47"},
        {"count field with a space", sampleWithCharacter(3, 3, ' '), "NotHex line 3 column 3 char 20"},
        {"an empty line (CR LF)", sampleInserting(3, "\r\n"), "EmptyLine line 3"},
        {"an empty line (LF)", sampleInserting(3, "\n"), "EmptyLine line 3"},
        {"every line ends in LF alone", [] {
             std::string text = Sample;
             text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
             return text;
         }(), "LfAlone line 1"},
        {"line 3 ends in LF alone", sampleWith(3, lines[2].substr(0, 46) + "\n"), "LfAlone line 3"},
        {"a character where CR belongs, then LF alone", sampleWith(2, "S1050000414277X\n"), "LfAlone line 2"},
        {"line 2 ends in CR alone: the loader gets the CR inside its line",
         sampleWith(2, lines[1].substr(0, 47)), "NotHex line 2 column 47 char 0D"},
        {"count field one below the line (15 to 14)", sampleWithCharacter(2, 4, '4'), "LengthMismatch line 2"},
        {"count field one above the line (15 to 16)", sampleWithCharacter(2, 4, '6'), "LengthMismatch line 2"},
        {"a data digit G", sampleWithCharacter(2, 20, 'G'), "NotHex line 2 column 20 char 47"},
        {"a data digit g", sampleWithCharacter(4, 13, 'g'), "NotHex line 4 column 13 char 67"},
        {"a NUL byte in the address", sampleWithCharacter(2, 6, '\0'), "NotHex line 2 column 6 char 00"},
        {"a type the loader does not know", sampleWithCharacter(2, 2, 'X'), "UnknownType line 2"},
        {"an S4 record", sampleWith(2, "S4050000414277\r\n"), "UnknownType line 2"},
        {"a first character other than S", sampleWithCharacter(2, 1, 'X'), "NotS line 2"},
        {"a wrong checksum", sampleWith(2, "S1050000414278\r\n"), "Checksum line 2 checksum 78 expected 77"},
        {"a data byte changed under its old checksum", sampleWith(2, "S1050000414377\r\n"),
         "Checksum line 2 checksum 77 expected 76"},
        {"a wrong checksum on the end record", sampleWith(5, "S70500000000FB\r\n"),
         "Checksum line 5 checksum FB expected FA"},
        {"count 0: no room for a checksum", sampleWith(2, "S100\r\n"), "TooShortForAddress line 2"},
        {"count 2: no room for the checksum after the address", sampleWith(2, "S1020000\r\n"),
         "TooShortForAddress line 2"},
        {"two data records swapped", join({lines[0], lines[2], lines[1], lines[3], lines[4]}),
         "AddressBelow line 3 address 00000000 below 00000020"},
        {"data overlapping the record before", sampleWith(3, s3(0x0F, 16)),
         "AddressBelow line 3 address 0000000F below 00000010"},
        {"data at 0x01000000, past the 16 MiB flash", sampleWith(4, s3(0x01000000, 8)),
         "BeyondFlash line 4 up to 01000008"},
        {"data that run over the flash's end", sampleWith(4, s3(0xFFFFF8, 16)), "BeyondFlash line 4 up to 01000008"},
        {"an end record before any data", lines[0] + lines[4], "EndWithoutData line 2"},
        {"an S8 record ends the loader, the transfer reads on",
         sampleWith(5, updatefiles::SRecordWriter::record('8', 0, nullptr, 0)), "S8NotEnd line 5"},
        {"the first of two problems", sampleWith(3, "S1050000414278\n"), "LfAlone line 3"},
    };
    // Each case is checked on its own, with its legend shown on failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(firstFinding(c.file), c.finding);
    }
}

// A full-size image, checked for its size and record count, and then checked again with a fault
// near its end.
TEST(FirmwareFileCheck, TheShippedLayoutIsSoundAndAProblemNearItsEndIsFound) {
    const Lines lines = updatefiles::SRecordWriter::records(
        updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10"));
    const std::string file = join(lines);
    // The exact size of the shipped layout as SRecordWriter writes it.
    ASSERT_EQ(file.size(), 918'698u);
    const FirmwareFileCheck check(file, FirmwareFileCheck::Mode::FirstProblem);
    EXPECT_TRUE(check.sound());
    // Every line of the file counts as one record.
    EXPECT_EQ(check.records(), 19'141u);

    // Line 19,000 of 19,141 with a wrong checksum.
    Lines faulty = lines;
    // One character of the line's text is swapped between '0' and '1', so it always differs from
    // before.
    faulty[18'999][44] = faulty[18'999][44] == '0' ? '1' : '0';
    // Only the start is compared; the expected checksum after it depends on the line's data.
    EXPECT_EQ(firstFinding(join(faulty)).substr(0, 20), "Checksum line 19000 ");
}

// In AllProblems mode the check reads on past each problem. Text after the end record is still a
// note, not a problem.
TEST(FirmwareFileCheck, TextAfterTheEndRecordIsANoteAndEveryProblemCountsWhenAllAreAsked) {
    // Three lines follow the end record: garbage, an empty line and more.
    const FirmwareFileCheck after(Sample + "garbage\r\n\r\nmore\r\n", FirmwareFileCheck::Mode::AllProblems);
    EXPECT_TRUE(after.sound());
    ASSERT_EQ(after.findings().size(), 1u);
    EXPECT_EQ(after.findings()[0].kind, Kind::AfterEnd);
    EXPECT_EQ(after.findings()[0].line, 6u);
    EXPECT_EQ(after.findings()[0].lastLine, 8u);

    // Two problems: both found, the records around them still counted.
    Lines lines = sampleLines();
    // A wrong checksum, and also an LF with no CR: only the checksum finding is expected here.
    lines[1] = "S1050000414278\r\n";
    lines[3][20] = 'G';
    const FirmwareFileCheck two(join(lines), FirmwareFileCheck::Mode::AllProblems);
    ASSERT_EQ(two.problemCount(), 2u);
    EXPECT_EQ(two.findings()[0].kind, Kind::Checksum);
    EXPECT_EQ(two.findings()[1].kind, Kind::NotHex);
    // Neither faulty record is counted, while the records around them still are.
    EXPECT_EQ(two.records(), 3u) << "S0, the S3 at 0x10, S7";
}
