// The check that refuses a firmware file before anything is sent: a table of faulty files with
// the finding each must give, the sound files beside them, and what the check leaves alone; every
// file also in pieces, since the update reads it in chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "updatefiles/FirmwareImage.h"
#include "updatefiles/RecordFileCheck.h"
#include "updatefiles/SRecordWriter.h"

using updatefiles::RecordFileCheck;
using Problem = RecordFileCheck::Problem;

namespace {

using Lines = std::vector<std::string>;

// S0, S3 at 0 (16 bytes), S3 at 0x10 (16), S3 at 0x20 (8), S7: five lines.
Lines sampleLines() { return updatefiles::SRecordWriter::records(updatefiles::FirmwareImage::make(40, "1.2")); }

std::string join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

const std::string Sample = join(sampleLines());

// The sample with line `number` (1-based) replaced; "" drops it.
std::string sampleWith(size_t number, const std::string& replacement) {
    Lines lines = sampleLines();
    lines[number - 1] = replacement;
    return join(lines);
}

// The sample with `line` put in front of line `number`.
std::string sampleInserting(size_t number, const std::string& line) {
    Lines lines = sampleLines();
    lines.insert(lines.begin() + static_cast<long>(number - 1), line);
    return join(lines);
}

// The sample with the character at `column` (1-based) of line `number` replaced.
std::string sampleWithCharacter(size_t number, size_t column, char c) {
    Lines lines = sampleLines();
    lines[number - 1][column - 1] = c;
    return join(lines);
}

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// What the check found, in one line: "sound", or the problem with its line and its details.
std::string describe(const RecordFileCheck& check) {
    if (check.sound()) return "sound";
    if (!check.done()) return "undecided";
    static const char* const names[] = {"None", "NoEndRecord", "EmptyLine", "CountNotHex", "CountAbove93",
                                        "RecordCut", "NotCrLf", "LengthMismatch", "NotHex", "NoChecksum", "Checksum"};
    const RecordFileCheck::Finding& f = check.finding();
    std::string text = std::string(names[static_cast<int>(f.problem)]) + " line " + std::to_string(f.line);
    switch (f.problem) {
    case Problem::CountNotHex:
    case Problem::NotHex: text += " column " + std::to_string(f.column) + " char " + hex2(f.character); break;
    case Problem::CountAbove93:
    case Problem::RecordCut: text += " count " + hex2(f.count); break;
    case Problem::Checksum: text += " checksum " + hex2(f.checksum) + " expected " + hex2(f.expected); break;
    default: break;
    }
    return text;
}

// The file taken in pieces of `piece` bytes (0: whole), then its end.
std::string checked(const std::string& file, size_t piece = 0) {
    RecordFileCheck check;
    if (piece == 0) piece = std::max<size_t>(file.size(), 1);
    for (size_t at = 0; at < file.size(); at += piece) check.take(std::string_view(file).substr(at, piece));
    check.finish();
    return describe(check);
}

struct Case {
    const char* legend;
    std::string file;
    std::string finding;
};

}  // namespace

TEST(RecordFileCheck, RefusesWhatStopsTheTransferOrMakesTheLoaderRefuse) {
    // S1 at 0 with the data 41 42: its bytes 05 00 00 41 42 give the checksum 77.
    const std::string s1 = "S1050000414277\r\n";
    const std::vector<uint8_t> longest(142, 0x5A);  // 4 address bytes + 142 + checksum = count 0x93
    const Case cases[] = {
        {"the sample: S0, three S3, S7", Sample, "sound"},
        {"an S1 record with its right checksum", sampleWith(2, s1), "sound"},
        {"the S7 record dropped", sampleWith(5, ""), "NoEndRecord line 5"},
        {"an empty file", "", "NoEndRecord line 1"},
        {"only the S0 line", sampleLines()[0], "NoEndRecord line 2"},
        {"cut inside the end record's head", sampleWith(5, "S7"), "NoEndRecord line 5"},
        {"an S8 record does not end the transfer",
         sampleWith(5, updatefiles::SRecordWriter::record('8', 0, nullptr, 0)), "NoEndRecord line 6"},
        {"cut inside the end record's body", Sample.substr(0, Sample.size() - 4), "RecordCut line 5 count 05"},
        {"the last line without CR LF", Sample.substr(0, Sample.size() - 2), "RecordCut line 5 count 05"},
        {"count field 94", sampleWith(2, "S394" + sampleLines()[1].substr(4)), "CountAbove93 line 2 count 94"},
        {"count field FF", sampleWith(2, "S3FF" + sampleLines()[1].substr(4)), "CountAbove93 line 2 count FF"},
        {"count field 93 is the longest that fits",
         sampleInserting(5, updatefiles::SRecordWriter::record('3', 0x28, longest.data(), longest.size())), "sound"},
        {"count field with G", sampleWithCharacter(3, 4, 'G'), "CountNotHex line 3 column 4 char 47"},
        {"count field with a space", sampleWithCharacter(3, 3, ' '), "CountNotHex line 3 column 3 char 20"},
        {"an empty line (CR LF)", sampleInserting(3, "\r\n"), "EmptyLine line 3"},
        {"an empty line (LF)", sampleInserting(3, "\n"), "EmptyLine line 3"},
        {"every line ends in LF alone", [] {
             std::string text = Sample;
             text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
             return text;
         }(), "NotCrLf line 1"},
        {"line 3 ends in LF alone", sampleWith(3, sampleLines()[2].substr(0, 46) + "\n"), "NotCrLf line 3"},
        {"line 2 ends in CR alone", sampleWith(2, sampleLines()[1].substr(0, 47)), "NotCrLf line 2"},
        {"count field one below the line (15 to 14)", sampleWithCharacter(2, 4, '4'), "LengthMismatch line 2"},
        {"count field one above the line (15 to 16)", sampleWithCharacter(2, 4, '6'), "LengthMismatch line 2"},
        {"a data digit G", sampleWithCharacter(2, 20, 'G'), "NotHex line 2 column 20 char 47"},
        {"a data digit g", sampleWithCharacter(4, 13, 'g'), "NotHex line 4 column 13 char 67"},
        {"a type that is no hex digit", sampleWithCharacter(2, 2, 'X'), "NotHex line 2 column 2 char 58"},
        {"a NUL byte in the address", sampleWithCharacter(2, 6, '\0'), "NotHex line 2 column 6 char 00"},
        {"a wrong checksum", sampleWith(2, "S1050000414278\r\n"), "Checksum line 2 checksum 78 expected 77"},
        {"a data byte changed under its old checksum", sampleWith(2, "S1050000414377\r\n"),
         "Checksum line 2 checksum 77 expected 76"},
        {"a wrong checksum on the end record", sampleWith(5, "S70500000000FB\r\n"),
         "Checksum line 5 checksum FB expected FA"},
        {"count 0: no room for a checksum", sampleWith(2, "S100\r\n"), "NoChecksum line 2"},
        {"the first of two problems", sampleWith(3, "S1050000414278\n"), "NotCrLf line 3"},
        // Left alone: the transfer sends these as they are, and no rule here says a loader refuses them.
        {"lower-case hex digits", [] {
             std::string text = Sample;
             for (char& c : text) c = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
             return text;
         }(), "sound"},
        {"an S9 record ends the transfer", sampleWith(5, updatefiles::SRecordWriter::record('9', 0, nullptr, 0)),
         "sound"},
        {"text after the end record", Sample + "garbage\nS3ZZ\r\n", "sound"},
        {"a first character other than S", sampleWithCharacter(2, 1, 'X'), "sound"},
        {"an S4 record", sampleWith(2, "S4050000414277\r\n"), "sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(checked(c.file), c.finding);
        // The same in the pieces of any read: one byte, a few, less than a record.
        for (size_t piece : {1, 3, 7, 50}) EXPECT_EQ(checked(c.file, piece), c.finding) << "in pieces of " << piece;
    }
}

TEST(RecordFileCheck, TheShippedLayoutIsSoundAndCountsItsLines) {
    const Lines lines = updatefiles::SRecordWriter::records(
        updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10"));
    const std::string file = join(lines);
    ASSERT_EQ(file.size(), 918'698u);
    RecordFileCheck check;
    check.take(file);
    check.finish();
    EXPECT_TRUE(check.sound());
    EXPECT_EQ(check.records(), 19'141u);

    // Line 19,000 of 19,141 with a wrong checksum: found there, in the chunks the update reads.
    Lines faulty = lines;
    faulty[18'999][44] = faulty[18'999][44] == '0' ? '1' : '0';
    EXPECT_EQ(checked(join(faulty), 64 * 1024).substr(0, 20), "Checksum line 19000 ");
}

TEST(RecordFileCheck, StopsTakingAtTheEndRecordAndAtAProblem) {
    RecordFileCheck ended;
    ended.take(Sample);
    EXPECT_TRUE(ended.done()) << "no end of file is needed after the end record";
    ended.take("S3ZZ");
    ended.finish();
    EXPECT_TRUE(ended.sound());
    EXPECT_EQ(ended.records(), 5u);

    RecordFileCheck refused;
    refused.take(sampleWith(2, "S100\r\n"));
    EXPECT_TRUE(refused.done());
    refused.take(Sample);
    refused.finish();
    EXPECT_EQ(describe(refused), "NoChecksum line 2");
    EXPECT_EQ(refused.records(), 1u);
}
