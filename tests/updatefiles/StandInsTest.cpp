// The stand-ins of the update files (S-record files, loader images, firmware images) and the
// version marker a firmware image carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecord.h"
#include "updatefiles/SRecordWriter.h"
#include "updatefiles/VersionMarker.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool contains(const Bytes& haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

TEST(SRecordWriter, ShippedLayoutFromAnImageOf306220Bytes) {
    const Bytes image = updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10");
    const auto records = updatefiles::SRecordWriter::records(image);
    ASSERT_EQ(records.size(), 19'141u);
    EXPECT_EQ(records.front(), "S00600004844521B\r\n");
    EXPECT_EQ(records.back(), "S70500000000FA\r\n");
    EXPECT_EQ(records[1].size(), 48u);
    EXPECT_EQ(records[records.size() - 2].size(), 40u);  // 12 data bytes
    EXPECT_EQ(records[records.size() - 2].substr(0, 4), "S311");
    size_t total = 0;
    Bytes rebuilt;
    for (const auto& line : records) {
        total += line.size();
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        updatefiles::SRecord record;
        ASSERT_EQ(updatefiles::SRecord::parse(line.substr(0, line.size() - 2), record), "") << line;
        if (record.isData()) {
            EXPECT_EQ(record.address, rebuilt.size());
            rebuilt.insert(rebuilt.end(), record.data.begin(), record.data.end());
        }
    }
    EXPECT_EQ(total, 918'698u);  // the shipped file's size
    EXPECT_EQ(rebuilt, image);
    EXPECT_EQ(updatefiles::SRecordWriter::file(image).size(), total);
}

TEST(SRecordWriter, RecordsOfEveryTypeParse) {
    const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
    for (char type : {'0', '1', '2', '3', '5', '7', '8', '9'}) {
        SCOPED_TRACE(type);
        const std::string line = updatefiles::SRecordWriter::record(type, 0x1234, data, sizeof data);
        updatefiles::SRecord record;
        ASSERT_EQ(updatefiles::SRecord::parse(line.substr(0, line.size() - 2), record), "");
        EXPECT_EQ(record.type, type);
        EXPECT_EQ(record.address, 0x1234u);
        EXPECT_EQ(record.data, Bytes(data, data + 4));
    }
}

TEST(LoaderImage, DeterministicWithTheLoadersTexts) {
    const Bytes image = updatefiles::LoaderImage::make();
    EXPECT_EQ(image.size(), 14'316u);
    EXPECT_EQ(image, updatefiles::LoaderImage::make());
    EXPECT_NE(image, updatefiles::LoaderImage::make(14'316, 2));
    EXPECT_TRUE(contains(image, "SA"));
    EXPECT_TRUE(contains(image, "SE:3 -- bad S-Record"));
    for (size_t size : {0u, 1u, 10u, 100u}) EXPECT_EQ(updatefiles::LoaderImage::make(size).size(), size);
    EXPECT_TRUE(contains(updatefiles::LoaderImage::make(100), "SE:3 -- bad S-Record"));
}

TEST(FirmwareImage, CarriesItsVersionMarker) {
    for (size_t size : {0u, 30u, 1000u, 306'220u}) {
        SCOPED_TRACE(size);
        const Bytes image = updatefiles::FirmwareImage::make(size, "2.4.13.03.10");
        EXPECT_GE(image.size(), size);
        EXPECT_EQ(updatefiles::findVersionMarker(image), "2.4.13.03.10");
    }
}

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
