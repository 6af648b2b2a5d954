// SPDX-License-Identifier: GPL-2.0-or-later
// The stand-ins of the update files (S-record files, loader images, firmware images), the mark
// that the build's stand-ins carry, and the version marker a firmware image carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/FirmwareFileCheck.h"
#include "updatefiles/LoaderRecordRules.h"
#include "updatefiles/SRecordWriter.h"
#include "updatefiles/StandIn.h"
#include "updatefiles/VersionMarker.h"

namespace {

using Bytes = std::vector<uint8_t>;

// True when the bytes of needle appear as one unbroken run in haystack; std::search finds an empty
// needle at the start, so an empty needle counts as found.
bool contains(const Bytes& haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

// Writes an image of ShippedSize bytes as records, checks the layout against fixed counts and
// sizes, then reads each line back through LoaderRecordRules and rebuilds the data to show that
// the records carry the image unchanged and in order.
TEST(SRecordWriter, ShippedLayoutFromAnImageOf306220Bytes) {
    const Bytes image = updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10");
    const auto records = updatefiles::SRecordWriter::records(image);
    ASSERT_EQ(records.size(), 19'141u);
    EXPECT_EQ(records.front(), "S00600004844521B\r\n");
    EXPECT_EQ(records.back(), "S70500000000FA\r\n");
    // A full data line has 48 characters: 48 minus 4 for "S3" and the count, minus 2 for CR LF,
    // leaves 42 hex digits, which is 21 bytes: 4 address, 16 data and 1 checksum.
    EXPECT_EQ(records[1].size(), 48u);
    // The tail record has 40 - 6 = 34 digits, which is 17 bytes: 4 address, 12 data and 1
    // checksum. That gives the count 0x11, so the line starts with "S311".
    EXPECT_EQ(records[records.size() - 2].size(), 40u);  // 12 data bytes
    EXPECT_EQ(records[records.size() - 2].substr(0, 4), "S311");
    size_t total = 0;
    Bytes rebuilt;
    // Each line must end in CR LF, and the reader must take what comes before it. Data records
    // must follow one another with no gap, because each address has to equal the number of bytes
    // rebuilt so far.
    for (const auto& line : records) {
        total += line.size();
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        const auto verdict = updatefiles::LoaderRecordRules::read(line.substr(0, line.size() - 2));
        ASSERT_TRUE(verdict.taken()) << line;
        const updatefiles::SRecord& record = verdict.record;
        if (record.isData()) {
            EXPECT_EQ(record.address, rebuilt.size());
            rebuilt.insert(rebuilt.end(), record.data.begin(), record.data.end());
        }
    }
    EXPECT_EQ(total, 918'698u);  // the shipped file's size
    EXPECT_EQ(rebuilt, image);
    // file() yields one string whose size is the sum of the record lines' sizes.
    EXPECT_EQ(updatefiles::SRecordWriter::file(image).size(), total);
}

// For each listed type, a record with address 0x1234 and four data bytes must come back from the
// reader with the same type, address and data.
TEST(SRecordWriter, RecordsOfEveryTypeParse) {
    const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
    for (char type : {'0', '1', '2', '3', '5', '7', '8', '9'}) {
        SCOPED_TRACE(type);
        const std::string line = updatefiles::SRecordWriter::record(type, 0x1234, data, sizeof data);
        const auto verdict = updatefiles::LoaderRecordRules::read(line.substr(0, line.size() - 2));
        ASSERT_TRUE(verdict.taken());
        const updatefiles::SRecord& record = verdict.record;
        EXPECT_EQ(record.type, type);
        EXPECT_EQ(record.address, 0x1234u);
        EXPECT_EQ(record.data, Bytes(data, data + 4));
    }
}

// make() with no arguments gives the same bytes on every call. A second argument of 2 changes the
// bytes at the same size, and the loader's texts must be present.
TEST(LoaderImage, DeterministicWithTheLoadersTexts) {
    const Bytes image = updatefiles::LoaderImage::make();
    EXPECT_EQ(image.size(), 14'316u);
    EXPECT_EQ(image, updatefiles::LoaderImage::make());
    EXPECT_NE(image, updatefiles::LoaderImage::make(14'316, 2));
    EXPECT_TRUE(contains(image, "SA"));
    EXPECT_TRUE(contains(image, "SE:3 -- bad S-Record"));
    // The size argument is exact even at 0 and 1, and 100 bytes still leave room for the error
    // text.
    for (size_t size : {0u, 1u, 10u, 100u}) EXPECT_EQ(updatefiles::LoaderImage::make(size).size(), size);
    EXPECT_TRUE(contains(updatefiles::LoaderImage::make(100), "SE:3 -- bad S-Record"));
}

TEST(FirmwareImage, CarriesItsVersionMarker) {
    for (size_t size : {0u, 30u, 1000u, 306'220u}) {
        SCOPED_TRACE(size);
        // make may return more bytes than asked for, as EXPECT_GE allows, so the marker is found
        // even when size is 0.
        const Bytes image = updatefiles::FirmwareImage::make(size, "2.4.13.03.10");
        EXPECT_GE(image.size(), size);
        EXPECT_EQ(updatefiles::findVersionMarker(image), "2.4.13.03.10");
    }
}

// Only the images from standIn() carry the mark, and they have the shipped sizes; the image from
// make() does not carry it.
TEST(StandIn, TheBuildsStandInsCarryTheMarkInTheShippedSizesAndNothingElseDoes) {
    const Bytes loader = updatefiles::LoaderImage::standIn();
    EXPECT_EQ(loader.size(), updatefiles::LoaderImage::ShippedSize);
    EXPECT_TRUE(updatefiles::carriesStandInMark(loader));
    EXPECT_TRUE(contains(loader, "SE:3 -- bad S-Record")) << "the loader's texts are still there";
    EXPECT_FALSE(updatefiles::carriesStandInMark(updatefiles::LoaderImage::make()));

    // The firmware's mark is in its data, so the file keeps the shipped layout and size.
    const Bytes data = updatefiles::FirmwareImage::standIn(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10");
    EXPECT_EQ(data.size(), updatefiles::FirmwareImage::ShippedSize);
    EXPECT_EQ(updatefiles::findVersionMarker(data), "2.4.13.03.10");
    const std::string file = updatefiles::SRecordWriter::file(data);
    EXPECT_EQ(file.size(), 918'698u);
    // AllProblems mode must find the whole file sound and also report standIn().
    const updatefiles::FirmwareFileCheck check(file, updatefiles::FirmwareFileCheck::Mode::AllProblems);
    EXPECT_TRUE(check.sound());
    EXPECT_TRUE(check.standIn());
    EXPECT_FALSE(updatefiles::FirmwareFileCheck(updatefiles::SRecordWriter::file(updatefiles::FirmwareImage::make(
                                                    updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10")),
                                                updatefiles::FirmwareFileCheck::Mode::AllProblems)
                     .standIn())
        << "a file without the mark, as a maker's is";

    // The smallest firmware make-update-files writes still holds both, whole.
    const Bytes small = updatefiles::FirmwareImage::standIn(64, "2.4.13.03.10");
    // At 64 bytes the image still holds both the version marker and the mark.
    EXPECT_EQ(small.size(), 64u);
    EXPECT_EQ(updatefiles::findVersionMarker(small), "2.4.13.03.10");
    EXPECT_TRUE(updatefiles::carriesStandInMark(small));
}

TEST(StandIn, TheAnnouncementIsNoVersionLine) {
    // The version reader takes a "$..." line for a version line when its index 9 is 'V' (or index 1 'M').
    const std::string line = "$" + std::string(updatefiles::SimulatedReceiverAnnouncement);
    // The ASSERT stops the test before line[9] would read past the end of a short announcement.
    ASSERT_GT(line.size(), 9u);
    EXPECT_NE(line[9], 'V');
    EXPECT_NE(line[1], 'M');
    EXPECT_EQ(line.rfind("$PSRFTXT,", 0), 0u);
}

// The cases show what findVersionMarker takes: the first "VERSION=...;" whose value is 1 to 40
// characters. A hyphen, a space, an empty value, a missing ';' or 41 characters gives no marker.
TEST(VersionMarker, TheFirstUsableOne) {
    const struct {
        const char* name;
        std::string content;
        std::optional<std::string> marker;
    } cases[] = {
        {"marker", std::string("\x01\x02VERSION=2.4.13.03.10;\xFF", 24), "2.4.13.03.10"},
        {"first of two", "VERSION=1.0;VERSION=2.0;", "1.0"},
        {"none", "no marker here", std::nullopt},
        {"hyphen", "VERSION=2.4-13;", std::nullopt},
        {"empty", "VERSION=;", std::nullopt},
        {"no end", "VERSION=2.4", std::nullopt},
        {"space", "VERSION=2 4;", std::nullopt},
        {"too long", "VERSION=" + std::string(41, '7') + ";", std::nullopt},
        {"40 long", "VERSION=" + std::string(40, '7') + ";", std::string(40, '7')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updatefiles::findVersionMarker(Bytes(c.content.begin(), c.content.end())), c.marker);
    }
}
