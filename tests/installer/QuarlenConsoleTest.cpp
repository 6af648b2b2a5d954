// SPDX-License-Identifier: GPL-2.0-or-later
// Quarlen on the console as a script drives it, into a temporary device root: OK installs, and
// the Ferrovane it starts from the root folder speaks next on the same streams.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/LineReader.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A child of this process (the installer's orphans come to us) running the program at exe.
pid_t childRunning(const fs::path& exe) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) != exe) continue;
        std::string stat = readFile(entry.path() / "stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == ::getpid()) return std::stoi(name);
    }
    return -1;
}

const char* const WarningBox =
    "BOX \"Warning\" \"In order to upgrade the GPS-Firmware correctly, please stop ALL applications and apply "
    "external power to the device. It may take 5 minutes for upgrading.\" none";

class QuarlenConsole : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quarlen-console-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        root_ = folder_ / "root";
        fs::create_directories(root_);
        // The update tool outlives the installer; as its new parent this test can wait for it.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Runs the installer with arguments, presses OK, answers the boxes it is expected to show
    // during the install, and follows the started update tool to its end.
    void installAndFollowTheUpdateTool(const char* program, const std::vector<std::string>& boxes = {},
                                       const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> all = {"--console"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        testing_support::ChildProcess quarlen(
            program, all,
            {{"QUARLEN_FRONTEND", ""},
             {"FERROVANE_FRONTEND", "console"},
             {"DEVICE_ROOT", root_.string()},
             {"DEVICE_COM2", (folder_ / "no-receiver").string()}},
            (folder_ / "stderr.log").string());
        ASSERT_TRUE(quarlen.started());
        testing_support::LineReader output(quarlen.outputFd());
        EXPECT_EQ(output.next(10s), "DIALOG 102 \"Quarlen\"");
        EXPECT_EQ(output.next(10s), "WINDOW 102 1");
        quarlen.writeLine("press OK");
        EXPECT_EQ(output.next(10s), "ENABLE 1000 0");
        EXPECT_EQ(output.next(10s), "ENABLE 1001 0");
        EXPECT_EQ(output.next(10s), "TEXT 1002 \"Copying files, please wait.\"");
        for (const std::string& box : boxes) {
            EXPECT_EQ(output.next(10s), box) << output.transcriptText();
            quarlen.writeLine("ok");
        }
        EXPECT_EQ(output.next(10s), "END 2");
        // Nothing goes to the update tool before the installer is gone: it reads the same input.
        EXPECT_EQ(quarlen.waitExit(10s), 0);

        EXPECT_EQ(output.next(10s), "DIALOG 102 \"Ferrovane\"") << output.transcriptText();
        EXPECT_EQ(output.next(10s), WarningBox);
        const fs::path installed = root_ / "Ferrovane.exe";
        pid_t ferrovane = childRunning(installed);
        ASSERT_GT(ferrovane, 0) << "no update tool running from " << installed;
        std::string commandLine = readFile("/proc/" + std::to_string(ferrovane) + "/cmdline");
        EXPECT_EQ(commandLine, installed.string() + '\0') << "started with its name only";

        quarlen.writeLine("ok");
        EXPECT_TRUE(output.waitFor("TEXT 1010 \"Ready\"", 20s)) << output.transcriptText();
        // The end of input answers the rest and closes the update tool.
        quarlen.closeInput();
        EXPECT_TRUE(output.waitFor("END 2", 20s)) << output.transcriptText();
        int status = 0;
        ASSERT_EQ(::waitpid(ferrovane, &status, 0), ferrovane);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::string> rootFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    fs::path root_;
};

TEST_F(QuarlenConsole, OkInstallsAndTheUpdateToolRunsFromTheRootFolderOnTheSameStreams) {
    installAndFollowTheUpdateTool(QUARLEN_PATH);
    EXPECT_EQ(rootFiles(), (std::vector<std::string>{"Ferrovane.exe", "Kelvo300_GPS_Firmware_R10.s", "dlgsp2.bin"}));
    EXPECT_TRUE(readFile(root_ / "Ferrovane.exe") == readFile(FERROVANE_PATH));
    EXPECT_TRUE(readFile(root_ / "Kelvo300_GPS_Firmware_R10.s") == readFile(FIRMWARE_IMAGE_PATH));
}

// An installer built without the firmware payload skips it and carries on with the rest.
TEST_F(QuarlenConsole, AMissingPayloadIsSkippedAndTheRestStillRuns) {
    for (const char* stale : {"1.bin", "2.exe", "3.s"}) std::ofstream(root_ / stale) << "stale";

    installAndFollowTheUpdateTool(QUARLEN_WITHOUT_FIRMWARE_PATH);

    EXPECT_EQ(rootFiles(), (std::vector<std::string>{"Ferrovane.exe", "dlgsp2.bin"}))
        << "all three temporary files are deleted, the firmware is not written";
    EXPECT_TRUE(readFile(root_ / "dlgsp2.bin") == readFile(LOADER_IMAGE_PATH));
    EXPECT_EQ(readFile(folder_ / "stderr.log").find("Quarlen"), std::string::npos) << "a skipped payload is no error";
}

// Another user's FIFO at "1.bin" would hold the installer in open() for good; a folder at
// "dlgsp2.bin" cannot be replaced, which the user is told of, once in each place.
TEST_F(QuarlenConsole, AFifoAtATemporaryNameIsReplacedAndAFolderAtAFinalNameIsRefusedAloud) {
    ASSERT_EQ(::mkfifo((root_ / "1.bin").c_str(), 0666), 0);
    fs::create_directory(root_ / "dlgsp2.bin");

    installAndFollowTheUpdateTool(QUARLEN_PATH, {"BOX \"Error\" \"writefile fail!\" none"});

    EXPECT_TRUE(fs::is_directory(root_ / "dlgsp2.bin"));
    EXPECT_TRUE(readFile(root_ / "Ferrovane.exe") == readFile(FERROVANE_PATH));
    EXPECT_EQ(rootFiles(), (std::vector<std::string>{"Ferrovane.exe", "Kelvo300_GPS_Firmware_R10.s", "dlgsp2.bin"}));
    const std::string said = readFile(folder_ / "stderr.log");
    const std::string line = "Quarlen: " + (root_ / "dlgsp2.bin").string() + " is a folder; it is left as it was\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find("Quarlen:", said.find(line) + line.size()), std::string::npos) << "one line only: " << said;
}

// The port the user names reaches the update tool, started with no command line all the same.
TEST_F(QuarlenConsole, ThePortGivenToTheInstallerIsTheUpdateToolsPort) {
    const std::string chosen = (folder_ / "the-users-port").string();
    installAndFollowTheUpdateTool(QUARLEN_PATH, {}, {"--port", chosen});
    const std::string said = readFile(folder_ / "stderr.log");
    EXPECT_NE(said.find("serial: COM2: -> " + chosen + ": No such file or directory\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("no-receiver"), std::string::npos) << "DEVICE_COM2 of the caller is not used: " << said;
}

}  // namespace
