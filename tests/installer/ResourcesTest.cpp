// SPDX-License-Identifier: GPL-2.0-or-later
// The lookup of the payloads that the build placed in this test program's own executable.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Services.h"
#include "platform/posix/HostServices.h"
#include "tests/installer/InstallerFixture.h"

using installer_tests::payloadFiles;

namespace {

// Reads the whole file at path as raw bytes, so the comparison below covers every byte of the
// payload file.
std::string contentOf(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

TEST(ExecutableResources, FindsEachPayloadByTypeNameInAnyCaseAndId) {
    // Each row: a type name as asked, the id, and which payload it finds (-1: none).
    struct Row {
        const wchar_t* typeName;
        uint16_t id;
        // Index into payloadFiles of the payload this row must find, or -1 when the lookup must
        // find nothing.
        int payload;
        const char* legend;
    };
    const Row rows[] = {
        {L"Bin", 129, 0, "mixed case, as the installer asks"},
        {L"BIN", 129, 0, "as stored"},
        {L"bin", 129, 0, "lower case"},
        {L"Exe", 130, 1, "the update tool"},
        {L"Firmware", 131, 2, "the firmware"},
        {L"fIRMWARE", 131, 2, "inverted case"},
        {L"Bin", 130, -1, "a type with another payload's id"},
        {L"Exe", 129, -1, "an id with another type"},
        {L"Bi", 129, -1, "a prefix of the type name"},
        {L"Binary", 129, -1, "the type name as a prefix"},
        {L"", 129, -1, "no type name"},
        {L"Bin", 128, -1, "the icon's id"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // A match needs the whole type name in any case and the exact id: "Bi" or "Binary" with
        // 129 find nothing, while "fIRMWARE" with 131 finds payload 2.
        auto found = platform::hostResources().find(row.typeName, row.id);
        // Rows that expect no match stop once the result is confirmed empty.
        if (row.payload < 0) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        // ASSERT ends the whole test here, because the lines below dereference found.
        ASSERT_TRUE(found.has_value());
        std::string expected = contentOf(payloadFiles[row.payload].hostPath);
        // Sizes are checked first, so the byte comparison below never runs over the wrong length.
        ASSERT_EQ(found->sizeBytes, expected.size());
        // Comparing as std::string counts embedded zero bytes too.
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(found->bytes), found->sizeBytes) == expected);
    }
}
