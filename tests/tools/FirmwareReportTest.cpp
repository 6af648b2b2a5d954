// SPDX-License-Identifier: GPL-2.0-or-later
// ferrovane-checkfiles' report of the firmware file's check: faulty files and the report lines
// each must give, the sound files around them, and the shipped layout with its figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tools/FirmwareReport.h"
#include "updatefiles/FirmwareFileCheck.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/SRecordWriter.h"

using checkfiles::FirmwareReport;

namespace {

// Every problem, as ferrovane-checkfiles asks for them.
struct FirmwareFileCheck : updatefiles::FirmwareFileCheck {
    // AllProblems mode makes the check collect every problem; within this file the name means this
    // wrapper, not the library class.
    explicit FirmwareFileCheck(std::string_view file) : updatefiles::FirmwareFileCheck(file, Mode::AllProblems) {}
};

}  // namespace

namespace {

using Lines = std::vector<std::string>;

// Expected text for a file lacking S7 or S9, shared by the no-end and S8 cases.
const std::string NoEnd =
    "the file ends without an end record (S7 or S9): the transfer stops here with \"Incorrect reception from "
    "file\" and nothing is flashed";
// Expected text for each line that ends in LF without CR.
const std::string LfAlone =
    "the line ends in LF alone, not CR LF: the transfer cuts records by their count field, so this one would "
    "take a character of the next line and a loader refuses it";

// count is the number of data bytes, all set to fill; for an S3 record the count field comes out
// as count + 5 (4 address bytes and the checksum).
std::string record(char type, uint32_t address, size_t count, uint8_t fill = 0x41) {
    const std::vector<uint8_t> data(count, fill);
    return updatefiles::SRecordWriter::record(type, address, data.data(), data.size());
}

// S0, S3 at 0 (16 bytes), S3 at 0x10 (16), S3 at 0x20 (8), S7: five lines.
Lines sampleLines() {
    return updatefiles::SRecordWriter::records(updatefiles::FirmwareImage::make(40, "1.2"));
}

// Each line keeps its own line end, so nothing is added between lines.
std::string join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// The sample with line `number` (1-based) replaced; "" drops it.
std::string sampleWith(size_t number, const std::string& replacement) {
    Lines lines = sampleLines();
    // number runs from 1 to 5; an empty replacement removes the line, and any replacement must
    // bring its own line end.
    lines[number - 1] = replacement;
    return join(lines);
}

// The sample with the character at `column` (1-based) of line `number` replaced.
std::string sampleWithCharacter(size_t number, size_t column, char c) {
    Lines lines = sampleLines();
    // Column 1 is the S, column 2 the type digit, and columns 3 and 4 the count field.
    lines[number - 1][column - 1] = c;
    return join(lines);
}

std::string withoutCr(std::string text) {
    // Removes every CR, leaving each line ending in LF alone.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Lowers every letter but S, so records still open with S while their hex digits turn lower case.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c == 'S' ? c : static_cast<char>(std::tolower(c)); });
    return text;
}

// Joins lines() and then more() into one list, so a case compares the whole report and its order
// at once.
Lines reportOf(const FirmwareFileCheck& check) {
    const FirmwareReport report(check);
    Lines lines = report.lines();
    lines.insert(lines.end(), report.more().begin(), report.more().end());
    return lines;
}

}  // namespace

// Each case checks one file; the first five are sound variants, and each of the rest must give
// exactly the listed lines.
TEST(FirmwareReport, EachFaultyFileGivesItsReportLines) {
    // sample[0] to sample[4] are the five lines, used to rebuild files line by line.
    const Lines sample = sampleLines();
    // Count-93 case: 142 bytes give count 0x93 = 147 = 4 + 142 + 1, so 2 + 2 + 294 = 298
    // characters, 300 with CR LF, exactly filling the buffer.
    struct Case {
        const char* legend;
        std::string file;
        Lines report;
    } cases[] = {
        {"the sample as written is sound", join(sample), {}},
        {"S9 ends it as well as S7", sampleWith(5, record('9', 0, 0)), {}},
        {"lower-case hex digits: the transfer and a loader both take them", lowerCase(join(sample)), {}},
        {"blank lines after the end record are never sent and harm nothing", join(sample) + "\r\n\r\n", {}},
        {"count field 93, the largest record the buffer holds", sampleWith(4, record('3', 0x20, 0x93 - 5)), {}},

        {"no end record", sampleWith(5, ""), {"line 5: " + NoEnd}},
        {"the file ends inside a record head", sampleWith(5, "S7"),
         {"line 5: the file ends inside a record head \"S7\" without an end record: the transfer stops with "
          "\"Incorrect reception from file\""}},
        {"the file ends inside a record's body", sampleWith(5, "S7050000"),
         {"line 5: the file ends inside this record: its count field \"05\" asks for 12 characters after the head, "
          "4 are left; the transfer stops with \"*Incorrect reception from file\""}},
        {"the last line without its CR LF", sampleWith(5, "S70500000000FA"),
         {"line 5: the last line has no line end (CR LF): the transfer stops with \"*Incorrect reception from "
          "file\""}},
        {"count field 94: one above the buffer; later records are judged without it",
         sampleWith(3, record('3', 0x10, 0x94 - 5)),
         {"line 3: count field \"94\" is above 93: the record (302 characters) does not fit the transfer's "
          "300-character record buffer and is refused"}},
        {"LF alone on every line", withoutCr(join(sample)),
         {"line 1: " + LfAlone, "line 2: " + LfAlone, "line 3: " + LfAlone, "line 4: " + LfAlone,
          "line 5: " + LfAlone}},
        {"LF alone on one line: the lines after it are read again from their start",
         sampleWith(3, withoutCr(sample[2])), {"line 3: " + LfAlone}},
        {"a count that reaches over an LF alone to the next line's CR LF still cuts at the LF",
         sample[0] + sample[1] + "S30B00000000000\n" + "S9030000FC\r\n",
         {"line 3: " + LfAlone,
          "line 3: count field \"0B\" does not match the record's 13 characters after the type"}},
        {"count field one less than the line holds", sampleWithCharacter(3, 4, '4'),
         {"line 3: count field \"14\" makes the record 44 characters before CR LF, the line has 46"}},
        {"empty line between records", sampleWith(3, "\r\n" + sample[2]),
         {"line 3: empty line: the transfer takes its line end as the head of a record"}},
        {"count field of a character that is not a hex digit: the cause, not the line end it moves",
         sampleWithCharacter(2, 3, 'G'),
         {"line 2: column 3: \"G\" is not a hex digit (in the count field the transfer counts it as 0)"}},
        {"a character that is not a hex digit in the data", sampleWithCharacter(3, 20, 'X'),
         {"line 3: column 20: \"X\" is not a hex digit"}},
        {"a control character in the data is shown escaped", sampleWithCharacter(3, 20, '\x1B'),
         {"line 3: column 20: \"\\x1B\" is not a hex digit"}},
        {"wrong checksum", sampleWith(2, record('3', 0, 16, 0x41).replace(44, 2, "00")),
         {"line 2: checksum 00, the record's bytes give DA"}},
        {"record type S4", sampleWithCharacter(2, 2, '4'),
         {"line 2: record type \"4\" is none a loader takes (S0 S1 S2 S3 S5 S7 S8 S9)"}},
        {"a record that does not begin with S", sampleWithCharacter(2, 1, 'X'),
         {"line 2: the record begins with \"X\", not S"}},
        {"an S3 record too short for its address", sampleWith(3, "S304000000FB\r\n"),
         {"line 3: the record is too short for its 4-byte address and checksum"}},
        {"data overlapping the record before", sampleWith(3, record('3', 0x0F, 16)),
         {"line 3: address 0000000F is below the end of the data before it (00000010): data addresses must "
          "ascend without overlap"}},
        {"data beyond the 16 MiB flash", sampleWith(4, record('3', 0xFFFFF8, 16)),
         {"line 4: data up to 01000008 goes beyond the loader's flash (01000000)"}},
        {"an end record before any data", sample[0] + sample[4],
         {"line 2: end record without any data before it: a loader flashes nothing"}},
        {"S8 in place of S7: the transfer reads on past it", sampleWith(5, record('8', 0, 0)),
         {"line 5: an S8 record does not end the transfer (only S7 and S9 do): it waits for an acknowledgement "
          "and reads on",
          "line 6: " + NoEnd}},
        {"two data records swapped: the loader refuses the second", join({sample[0], sample[2], sample[1], sample[3],
                                                                           sample[4]}),
         {"line 3: address 00000000 is below the end of the data before it (00000020): data addresses must "
          "ascend without overlap"}},
        {"data at 0x01000000, past the 16 MiB flash", sampleWith(4, record('3', 0x01000000, 8)),
         {"line 4: data up to 01000008 goes beyond the loader's flash (01000000)"}},
        {"a character where CR belongs, then LF alone", sampleWith(2, "S1050000414277X\n"),
         {"line 2: " + LfAlone, "line 2: column 15: \"X\" is not a hex digit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Checksum case: 0x15 + 0 + 16 × 0x41 = 0x425, whose low byte 25 complemented is DA;
        // replace(44, 2, "00") overwrites the last two of the record's 46 characters.
        const FirmwareFileCheck check(c.file);
        // In the LF-across case the count field reaches into the next line, yet the record is cut
        // at the LF and judged by its 13 characters after the type.
        EXPECT_EQ(reportOf(check), c.report);
        // The file is sound exactly when the report has no lines, in every case of the table.
        EXPECT_EQ(check.sound(), c.report.empty());
    }
    // Text after the end record is never sent: a note, and the file is sound.
    const FirmwareFileCheck after(join(sample) + record('3', 0x28, 4) + record('7', 0, 0));
    EXPECT_EQ(reportOf(after), Lines{"note: line 6: text after the end record is never sent (lines 6 to 7)"});
    EXPECT_TRUE(after.sound());
}

TEST(FirmwareReport, ShippedLayoutIsSoundWithItsFigures) {
    const std::string file = updatefiles::SRecordWriter::file(
        updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10"));
    // Asserted first, so a changed layout stops the test before its figures are compared.
    ASSERT_EQ(file.size(), 918698u);
    const FirmwareFileCheck check(file);
    // On failure the whole report is printed.
    EXPECT_TRUE(check.sound()) << testing::PrintToString(reportOf(check));
    // recordsOfType is indexed by the type digit: 1 + 19139 + 1 = 19141.
    EXPECT_EQ(check.records(), 19141u);
    EXPECT_EQ(check.recordsOfType()[0], 1u);
    EXPECT_EQ(check.recordsOfType()[3], 19139u);
    EXPECT_EQ(check.recordsOfType()[7], 1u);
    EXPECT_EQ(check.dataBytes(), 306220u);
    EXPECT_EQ(check.dataStart(), 0u);
    // dataEnd is one past the last address: 306220 bytes from 0 end at 306220, the last address
    // being 0x4AC2B.
    EXPECT_EQ(check.dataEnd(), 306220u);
    EXPECT_EQ(check.versionMarker(), std::optional<std::string>("2.4.13.03.10"));
}

TEST(FirmwareReport, ManyLinesOfOneProblemAreShownFiveTimesThenCounted) {
    // Every line loses its CR, so all 19141 lines share one problem.
    const std::string file = withoutCr(updatefiles::SRecordWriter::file(
        updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10")));
    const FirmwareFileCheck check(file);
    // Five lines are shown and the rest counted: 19141 − 5 = 19136, with the last line named.
    EXPECT_EQ(reportOf(check), (Lines{"line 1: " + LfAlone, "line 2: " + LfAlone, "line 3: " + LfAlone,
                                      "line 4: " + LfAlone, "line 5: " + LfAlone,
                                      "19136 more lines that end in LF alone (the last is line 19141)"}));
    // problemCount counts every line, whether shown or counted.
    EXPECT_EQ(check.problemCount(), 19141u);
    // The records themselves are sound: the figures say what a fixed file would hold.
    EXPECT_EQ(check.records(), 19141u);
    EXPECT_EQ(check.dataBytes(), 306220u);
}

TEST(FirmwareReport, VersionMarkerIsTakenFromTheDataAcrossRecords) {
    // The marker straddles two records: found only when the data are put together by address.
    std::vector<uint8_t> image(32, 0x00);
    const std::string marker = "VERSION=7.7.1;";
    // The 14-byte marker fills offsets 10 to 23, running past the 16 bytes of the first data
    // record.
    std::copy(marker.begin(), marker.end(), image.begin() + 10);
    const FirmwareFileCheck check(updatefiles::SRecordWriter::file(image));
    EXPECT_TRUE(check.sound());
    // Only the text between = and ; comes back.
    EXPECT_EQ(check.versionMarker(), std::optional<std::string>("7.7.1"));

    const FirmwareFileCheck none(updatefiles::SRecordWriter::file(std::vector<uint8_t>(32, 0x00)));
    EXPECT_TRUE(none.sound());
    // With no marker in the data, versionMarker is empty and the file is still sound.
    EXPECT_FALSE(none.versionMarker().has_value());
}
