// SPDX-License-Identifier: GPL-2.0-or-later
// Starting a program of the root folder on the host: what the started program gets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/Services.h"
#include "platform/posix/HostServices.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> readReport(const fs::path& path) {
    std::map<std::string, std::string> fields;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto space = line.find(' ');
        fields[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return fields;
}

class HostProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "start-root-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("DEVICE_ROOT", root_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("DEVICE_ROOT");
        ::unsetenv("PROBE_REPORT");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path root_;
};

// Installed as the installer installs a program: a copy onto a final name in the root.
void installProbe(const std::wstring& finalName) {
    std::ifstream probe(START_PROBE_PATH, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(probe)), std::istreambuf_iterator<char>());
    auto written = platform::hostFiles().create(L"2.exe");
    ASSERT_NE(written, nullptr);
    uint32_t count = 0;
    ASSERT_TRUE(written->write(bytes.data(), static_cast<uint32_t>(bytes.size()), count));
    ASSERT_TRUE(written->close());
    ASSERT_TRUE(platform::hostFiles().copy(L"2.exe", finalName));
    platform::hostFiles().remove(L"2.exe");
}

// Waits for the probe's report, lets it end, and gives what it reported.
std::map<std::string, std::string> awaitProbe(const fs::path& report) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readReport(report).count("root") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ofstream(report.string() + ".go").flush();
    pid_t pid = std::atoi(readReport(report)["pid"].c_str());
    if (pid <= 0) return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    return readReport(report);
}

TEST_F(HostProcesses, StartsTheProgramWithItsNameOnlyTheEnvironmentAndTheThreeStandardDescriptors) {
    // Open without close-on-exec, as the console's own pipe is: the program must not get it,
    // whether the descriptor is below the program's own or above it.
    int below[2];
    ASSERT_EQ(::pipe(below), 0);
    installProbe(L"\\probe.exe");
    const fs::path report = root_ / "report";
    ::setenv("PROBE_REPORT", report.c_str(), 1);
    int leaky[2];
    ASSERT_EQ(::pipe(leaky), 0);
    auto previousHandler = ::signal(SIGPIPE, SIG_IGN);
    // Blocked here as a program's start blocks them for its signal thread.
    sigset_t taken;
    sigset_t previousMask;
    sigemptyset(&taken);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&taken, number);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &taken, &previousMask), 0);

    bool started = platform::hostProcesses().start(L"\\probe.exe");
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::signal(SIGPIPE, previousHandler);
    for (int fd : {below[0], below[1], leaky[0], leaky[1]}) ::close(fd);
    ASSERT_TRUE(started);

    // Not waited for: start returned while the program waits for its go.
    auto fields = awaitProbe(report);
    ASSERT_GT(std::atoi(fields["pid"].c_str()), 0);
    EXPECT_EQ(fields["argc"], "1");
    EXPECT_EQ(fields["argv0"], (root_ / "probe.exe").string());
    EXPECT_EQ(fields["fds"], "0 1 2");
    EXPECT_EQ(fields["sigpipe"], "default") << "our own ignored SIGPIPE is not the program's";
    EXPECT_EQ(fields["blocked"], "none") << "a program that does not take them itself could not be interrupted";
    EXPECT_EQ(fields["root"], root_.string()) << "the device mapping travels";
    EXPECT_EQ(fields.count("done"), 1u) << "the program did not wait for its go, so start waited for it";
}

TEST_F(HostProcesses, AProgramThatIsNotThereIsNotStartedAndSaysWhichPathWasTried) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::hostProcesses().start(L"\\Ferrovane.exe"));
    std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find((root_ / "Ferrovane.exe").string()), std::string::npos) << diagnostics;
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1);
}

// Between the install and the start, another user who may write into the root renames a program
// of theirs over the installed one; started as root by name, theirs would run as root.
TEST_F(HostProcesses, TheProgramStartedIsTheOneInstalledWhateverIsRenamedOverItsNameSince) {
    installProbe(L"\\probe.exe");
    const fs::path report = root_ / "report";
    ::setenv("PROBE_REPORT", report.c_str(), 1);
    const fs::path theirs = root_ / "their-program";
    const fs::path ran = root_ / "theirs-ran";
    std::ofstream(theirs) << "#!/bin/sh\ntouch " << ran.string() << "\n";
    fs::permissions(theirs, fs::perms::all);
    fs::rename(theirs, root_ / "probe.exe");

    ASSERT_TRUE(platform::hostProcesses().start(L"\\probe.exe"));
    auto fields = awaitProbe(report);
    EXPECT_GT(std::atoi(fields["pid"].c_str()), 0) << "the installed program did not run";
    EXPECT_EQ(fields["argv0"], (root_ / "probe.exe").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(ran)) << "the program renamed over the name ran";
}

// Rows: what is at the name of a program this run did not install; start says why and returns.
TEST_F(HostProcesses, WhatIsNotAFileAtAProgramsNameIsNotStartedAndNothingWaits) {
    struct Row {
        const char* legend;
        void (*make)(const fs::path&);
        const char* reason;
    };
    const Row rows[] = {
        {"a named pipe: opened for reading it would wait for a writer",
         [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0700), 0); }, "is not a file"},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "is not a file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const fs::path at = root_ / "Ferrovane.exe";
        fs::remove_all(at);
        row.make(at);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(platform::hostProcesses().start(L"\\Ferrovane.exe"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "cannot start " + at.string() + ": " + row.reason + "\n");
    }
}

}  // namespace
