// SPDX-License-Identifier: GPL-2.0-or-later
// The AC line status read from a power-supply folder laid out as the kernel lays it out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/SysfsPower.h"

namespace fs = std::filesystem;
using platform::AcLine::Offline;
using platform::AcLine::Online;
using platform::AcLine::Unknown;

namespace {

// One supply folder: a type file always, and online and status files only when given. Each value
// gets a trailing newline, as sysfs attributes have.
struct Supply {
    const char* name;
    const char* type;
    // nullptr means no online file is written for this supply.
    const char* online;  // nullptr: no such attribute (batteries have none)
    const char* status;  // nullptr: no such attribute (mains supplies have none)
};

// A folder under the temp directory, named with the process id so test processes running at once
// do not share it. It is removed before and after each test.
class SysfsPowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("power-supply-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The whole tree is wiped first, so no supply from an earlier row is left behind.
    void lay(const std::vector<Supply>& supplies) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const Supply& s : supplies) {
            const fs::path at = folder_ / s.name;
            fs::create_directories(at);
            std::ofstream(at / "type") << s.type << "\n";
            if (s.online) std::ofstream(at / "online") << s.online << "\n";
            if (s.status) std::ofstream(at / "status") << s.status << "\n";
        }
    }

    fs::path folder_;
};

// Each row lays out its supplies, then expects one AC line status for them.
TEST_F(SysfsPowerTest, TheAcLineStatusFollowsWhatTheSuppliesSay) {
    struct Row {
        const char* legend;
        std::vector<Supply> supplies;
        uint8_t expected;
    } rows[] = {
        {"laptop on its mains adapter", {{"AC", "Mains", "1", nullptr}, {"BAT0", "Battery", nullptr, "Charging"}}, Online},
        {"laptop on battery", {{"AC", "Mains", "0", nullptr}, {"BAT0", "Battery", nullptr, "Discharging"}}, Offline},
        {"USB-C charger", {{"ucsi-source-psy-1", "USB_C", "1", nullptr}, {"BAT1", "Battery", nullptr, "Discharging"}}, Online},
        {"USB supply online", {{"usb", "USB", "1", nullptr}}, Online},
        {"battery full, adapter reported off", {{"AC", "Mains", "0", nullptr}, {"BAT0", "Battery", nullptr, "Full"}}, Unknown},
        {"a mouse's battery alone tells nothing", {{"hid-mouse", "Battery", nullptr, "Unknown"}}, Unknown},
        {"desktop without supplies", {}, Unknown},
    };
    // A new SysfsPower for each row, so nothing carries over from the row before.
    for (const Row& row : rows) {
        lay(row.supplies);
        platform::SysfsPower power(folder_.string());
        platform::PowerStatus status;
        // 77 is none of the expected values, so a query that left the field alone would fail the
        // row.
        status.acLineStatus = 77;
        EXPECT_TRUE(power.query(status)) << row.legend;
        EXPECT_EQ(status.acLineStatus, row.expected) << row.legend;
    }
}

// A missing folder counts as no supplies at all. A path that is a plain file is a read error, and
// the status is left untouched.
TEST_F(SysfsPowerTest, NoFolderIsUnknownAndAFolderThatCannotBeReadFailsTheQuery) {
    platform::PowerStatus status;
    status.acLineStatus = 77;
    // Succeeds and reports Unknown, the same as a desktop with an empty folder.
    EXPECT_TRUE(platform::SysfsPower((folder_ / "absent").string()).query(status));
    EXPECT_EQ(status.acLineStatus, Unknown);

    // The path exists, but it is not a folder the query can list.
    std::ofstream(folder_ / "plain-file") << "not a folder";
    status.acLineStatus = 77;
    EXPECT_FALSE(platform::SysfsPower((folder_ / "plain-file").string()).query(status));
    EXPECT_EQ(status.acLineStatus, 77) << "a failed query leaves the status alone";
}

// The same object is queried twice over a changed tree, so it must not keep values from its first
// query.
TEST_F(SysfsPowerTest, EveryQueryReadsFreshValues) {
    platform::SysfsPower power(folder_.string());
    platform::PowerStatus status;
    lay({{"AC", "Mains", "1", nullptr}, {"BAT0", "Battery", nullptr, "Charging"}});
    ASSERT_TRUE(power.query(status));
    EXPECT_EQ(status.acLineStatus, Online);
    // The adapter is pulled between two presses of Update.
    lay({{"AC", "Mains", "0", nullptr}, {"BAT0", "Battery", nullptr, "Discharging"}});
    ASSERT_TRUE(power.query(status));
    EXPECT_EQ(status.acLineStatus, Offline);
}

}  // namespace
