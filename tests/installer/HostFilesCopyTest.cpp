// SPDX-License-Identifier: GPL-2.0-or-later
// Copying onto a final name on the host: one step, never a half-written final file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/posix/HostServices.h"

namespace fs = std::filesystem;

namespace {

class HostFilesCopy : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "copy-root-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("DEVICE_ROOT", root_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("DEVICE_ROOT");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path at(const std::string& name) const { return root_ / name; }
    static void write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // A file made as the installer makes its temporary files: only those are copied.
    void created(const std::wstring& name, const std::string& content) {
        auto file = files_.create(name);
        ASSERT_NE(file, nullptr) << files_.lastFailure();
        uint32_t written = 0;
        ASSERT_TRUE(file->write(content.data(), static_cast<uint32_t>(content.size()), written));
        ASSERT_EQ(written, content.size());
        ASSERT_TRUE(file->close());
    }
    static std::string readFd(int fd) {
        std::string content;
        char buffer[256];
        ssize_t n;
        while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()))) > 0)
            content.append(buffer, static_cast<size_t>(n));
        return content;
    }
    // Every name in the root folder, hidden ones included.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(root_)) all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }

    fs::path root_;
    platform::Files& files_ = platform::hostFiles();
};

TEST_F(HostFilesCopy, ReplacesTheFinalFileByRenameSoAnOpenReaderKeepsTheOldOne) {
    created(L"1.bin", "new content");
    write(at("dlgsp2.bin"), "old");
    int oldReader = ::open(at("dlgsp2.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(oldReader, 0);

    ASSERT_TRUE(files_.copy(L"1.bin", L"\\dlgsp2.bin"));

    EXPECT_EQ(read(at("dlgsp2.bin")), "new content");
    EXPECT_EQ(readFd(oldReader), "old") << "the old file was overwritten in place";
    ::close(oldReader);
    EXPECT_EQ(read(at("1.bin")), "new content");
    EXPECT_EQ(names(), (std::vector<std::string>{"1.bin", "dlgsp2.bin"})) << "nothing left beside";
}

TEST_F(HostFilesCopy, AFullDiskMidwayLeavesTheFinalFileAsItWasAndNothingBeside) {
    created(L"3.s", std::string(200'000, 'S'));
    write(at("Kelvo300_GPS_Firmware_R10.s"), "old firmware");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 50'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    bool copied = files_.copy(L"3.s", L"\\Kelvo300_GPS_Firmware_R10.s");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(copied);
    EXPECT_EQ(files_.lastFailure(), "could not be replaced: File too large");
    EXPECT_EQ(read(at("Kelvo300_GPS_Firmware_R10.s")), "old firmware");
    EXPECT_EQ(names(), (std::vector<std::string>{"3.s", "Kelvo300_GPS_Firmware_R10.s"}));
}

TEST_F(HostFilesCopy, AProgramGetsItsExecutePermissionAndOtherFilesDoNot) {
    // Each row: the final name, whether it is a program, whether a file was there before.
    struct Row {
        const wchar_t* finalName;
        const char* hostName;
        bool program;
        bool existed;
    };
    const Row rows[] = {
        {L"\\Ferrovane.exe", "Ferrovane.exe", true, false},
        {L"\\Ferrovane.exe", "Ferrovane.exe", true, true},  // the old one was not executable
        {L"\\TOOL.EXE", "TOOL.EXE", true, false},
        {L"\\dlgsp2.bin", "dlgsp2.bin", false, false},
        {L"\\Kelvo300_GPS_Firmware_R10.s", "Kelvo300_GPS_Firmware_R10.s", false, false},
    };
    created(L"2.exe", "#!/bin/sh\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hostName);
        fs::remove(at(row.hostName));
        if (row.existed) {
            write(at(row.hostName), "old");
            fs::permissions(at(row.hostName), fs::perms::owner_read | fs::perms::owner_write);
        }
        ASSERT_TRUE(files_.copy(L"2.exe", row.finalName));
        struct stat st {};
        ASSERT_EQ(::stat(at(row.hostName).c_str(), &st), 0);
        EXPECT_EQ((st.st_mode & S_IXUSR) != 0, row.program);
        EXPECT_NE(st.st_mode & S_IRUSR, 0u);
        EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    }
}

TEST_F(HostFilesCopy, ReadOnlyOrInUseFinalFilesAreKeptAndSayWhy) {
    created(L"1.bin", "new");
    // A read-only final file is kept, as the device keeps it.
    write(at("readonly.bin"), "old");
    fs::permissions(at("readonly.bin"), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(files_.copy(L"1.bin", L"\\readonly.bin"));
    EXPECT_EQ(files_.lastFailure(), "is read-only");
    EXPECT_EQ(read(at("readonly.bin")), "old");

    // A final file that another opener holds (no sharing) is kept.
    write(at("inuse.bin"), "old");
    auto holder = files_.openForReading(L"\\inuse.bin");
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(files_.copy(L"1.bin", L"\\inuse.bin"));
    EXPECT_EQ(files_.lastFailure(), "is in use by another program");
    EXPECT_EQ(read(at("inuse.bin")), "old");
    holder.reset();
    EXPECT_TRUE(files_.copy(L"1.bin", L"\\inuse.bin"));
    EXPECT_EQ(read(at("inuse.bin")), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"1.bin", "inuse.bin", "readonly.bin"}));
}

// The copy reads what create() wrote, through the descriptor it made: a file put at the name
// afterwards, or one that create() never made, is never what lands on the final name.
TEST_F(HostFilesCopy, OnlyWhatCreateMadeIsCopiedWhateverTheNameHoldsNow) {
    const fs::path outside = root_.string() + "-outside";
    fs::create_directory(outside);
    write(outside / "secret", "not the payload");
    write(at("Kelvo300_GPS_Firmware_R10.s"), "old firmware");

    // Each row: what the temporary name holds at the copy, after create() wrote "payload" there.
    struct Row {
        const char* legend;
        std::function<void()> swap;
    };
    const Row rows[] = {
        {"a file renamed over it", [&] { write(at("other"), "not the payload"); fs::rename(at("other"), at("3.s")); }},
        {"a symbolic link to someone's file",
         [&] {
             fs::remove(at("3.s"));
             fs::create_symlink(outside / "secret", at("3.s"));
         }},
        {"nothing", [&] { fs::remove(at("3.s")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        write(at("Kelvo300_GPS_Firmware_R10.s"), "old firmware");
        created(L"3.s", "payload");
        row.swap();
        EXPECT_TRUE(files_.copy(L"3.s", L"\\Kelvo300_GPS_Firmware_R10.s"));
        EXPECT_EQ(read(at("Kelvo300_GPS_Firmware_R10.s")), "payload");
    }
    EXPECT_EQ(read(outside / "secret"), "not the payload");

    // A name that create() did not make, or that was removed through the service since, is not copied.
    write(at("Kelvo300_GPS_Firmware_R10.s"), "old firmware");
    write(at("placed.s"), "not the payload");
    EXPECT_FALSE(files_.copy(L"placed.s", L"\\Kelvo300_GPS_Firmware_R10.s"));
    EXPECT_EQ(files_.lastFailure(),
              "could not be replaced: " + at("placed.s").string() + " was not created by this program");
    created(L"3.s", "payload");
    EXPECT_TRUE(files_.remove(L"3.s"));
    EXPECT_FALSE(files_.copy(L"3.s", L"\\Kelvo300_GPS_Firmware_R10.s"));
    EXPECT_EQ(read(at("Kelvo300_GPS_Firmware_R10.s")), "old firmware");
    fs::remove_all(outside);
}

// Someone else's Ferrovane.exe carries its owner's permissions: set-user-id, or writable by all.
// The root's new Ferrovane.exe must not become a program anyone runs as root, or rewrites.
TEST_F(HostFilesCopy, AnotherUsersPermissionsOnTheFinalFileAreNotHandedOnToTheNewOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
    created(L"2.exe", "#!/bin/sh\n");
    write(at("Ferrovane.exe"), "their program");
    ASSERT_EQ(::chown(at("Ferrovane.exe").c_str(), 12345, 12345), 0);
    ASSERT_EQ(::chmod(at("Ferrovane.exe").c_str(), 04777), 0);

    ASSERT_TRUE(files_.copy(L"2.exe", L"\\Ferrovane.exe"));

    struct stat st {};
    ASSERT_EQ(::lstat(at("Ferrovane.exe").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_IWGRP | S_IWOTH), 0u) << std::oct << st.st_mode;
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

// A symbolic link planted under a temporary or final name: whoever runs the installer (sudo for
// the serial port) must not write through it into a file outside the root, nor create one there.
TEST_F(HostFilesCopy, ALinkUnderATemporaryOrFinalNameIsReplacedAndNeverWrittenThrough) {
    struct Row {
        const char* legend;
        const char* linkName;  // in the root
        bool dangling;         // the link points at a name outside the root that does not exist
        bool viaCopy;          // planted at the copy's final name; else at the created name
    };
    const Row rows[] = {
        {"temporary name linked to a file outside", "1.bin", false, false},
        {"temporary name linked to nothing yet", "2.exe", true, false},
        {"final name linked to a file outside", "dlgsp2.bin", false, true},
        {"final name linked to nothing yet", "Ferrovane.exe", true, true},
    };
    const fs::path outside = root_.string() + "-outside";
    fs::create_directory(outside);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const fs::path victim = outside / (std::string(row.linkName) + ".victim");
        fs::remove(victim);
        if (!row.dangling) write(victim, "someone else's file");
        fs::remove(at(row.linkName));
        fs::create_symlink(victim, at(row.linkName));
        const std::wstring name = platform::fromUtf8(row.linkName);

        if (row.viaCopy) {
            created(L"source.tmp", "payload");
            EXPECT_TRUE(files_.copy(L"source.tmp", L"\\" + name));
            EXPECT_TRUE(files_.remove(L"source.tmp"));
        } else {
            auto file = files_.create(name);
            ASSERT_NE(file, nullptr);
            uint32_t written = 0;
            EXPECT_TRUE(file->write("payload", 7, written));
            EXPECT_TRUE(file->close());
        }

        if (row.dangling) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "a file was created outside the root";
        } else {
            EXPECT_EQ(read(victim), "someone else's file");
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at(row.linkName)))) << "the link is still there";
        EXPECT_EQ(read(at(row.linkName)), "payload");
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"1.bin", "2.exe", "Ferrovane.exe", "dlgsp2.bin"}))
        << "nothing left beside";
    fs::remove_all(outside);
}

TEST_F(HostFilesCopy, AFileThatDoesNotOpenIsNamedByItsHostPathInOneLineOnStandardError) {
    fs::create_directory(at("folder.s"));
    write(at("held.bin"), "x");
    auto holder = files_.openForReading(L"held.bin");
    ASSERT_NE(holder, nullptr);
    struct Row {
        const wchar_t* name;
        std::string hostName;
        const char* reason;
    } rows[] = {
        {L"dlgsp2.bin", "dlgsp2.bin", "No such file or directory"},  // not installed
        {L"\\folder.s", "folder.s", "Is a directory"},                  // a folder of that name
        {L"held.bin", "held.bin", ""},                                  // another opener has it
    };
    for (const Row& row : rows) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(files_.openForReading(row.name), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(at(row.hostName).string() + ": " + row.reason), std::string::npos) << said;
    }
}

// The Update command reads the firmware file through its handle before the worker does.
TEST_F(HostFilesCopy, ARewoundFileIsReadFromItsFirstByteAgainAndStaysHeld) {
    write(at("fw.s"), "S0030000FC\r\n");
    auto file = files_.openForReading(L"fw.s");
    ASSERT_NE(file, nullptr);
    char bytes[16] = {};
    uint32_t got = 0;
    ASSERT_TRUE(file->read(bytes, sizeof bytes, got));
    EXPECT_EQ(got, 12u);
    ASSERT_TRUE(file->rewind());
    ASSERT_TRUE(file->read(bytes, 4, got));
    EXPECT_EQ(std::string(bytes, got), "S003");
    testing::internal::CaptureStderr();
    EXPECT_EQ(files_.openForReading(L"fw.s"), nullptr) << "still opened without sharing";
    testing::internal::GetCapturedStderr();
    file->close();
    EXPECT_FALSE(file->rewind()) << "a closed handle has no position";
}

}  // namespace
