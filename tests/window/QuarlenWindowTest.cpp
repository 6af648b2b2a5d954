// SPDX-License-Identifier: GPL-2.0-or-later
// Quarlen on the real window, on a private X server: the dialog of template 102 placed top-most
// at (52, 32) with an outer size of 218 x 170 and its four controls, a screenshot, the ways out
// that install nothing, and OK, after which Ferrovane opens its own window.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/window/ControlTreeDump.h"
#include "tests/window/XvfbDisplay.h"

using namespace window_tests;
namespace fs = std::filesystem;

namespace {

// No shown flag is needed here, because every control is expected shown and enabled.
struct ExpectedControl {
    int id;
    const char* kind;
    const char* text;
};

// Template 102 in template order; all shown and enabled until OK is pressed.
const ExpectedControl expectedControls[] = {
    {-1, "static", "Going to update GPS FW ..."},
    {1000, "button", "OK"},
    {1001, "button", "Exit"},
    {1002, "static", ""},
};

bool inside(const ScreenRect& inner, int width, int height) {
    return inner.x >= 0 && inner.y >= 0 && inner.x + inner.width <= width && inner.y + inner.height <= height;
}

// Returns the whole file as bytes, or an empty string when the file cannot be read.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class QuarlenWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display_->running()) << display_->error();
        // The folder name carries a "quarlen" prefix, and the "root" subfolder is the device root
        // the installer fills.
        runFolder_ = fs::path(WINDOW_TEST_OUTPUT_DIR) /
                     ("run-quarlen-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(runFolder_);
        fs::create_directories(runFolder_ / "root");
        // Ferrovane outlives the installer; as its new parent this test can end it.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void start(const std::string& tag) {
        dumpPath_ = (runFolder_ / (tag + ".dump")).string();
        scriptPath_ = (runFolder_ / (tag + ".script")).string();
        logPath_ = (runFolder_ / (tag + ".log")).string();
        std::ofstream(scriptPath_, std::ios::trunc).flush();
        // The old dump is removed so that a dump left by an earlier start cannot satisfy the next
        // wait.
        fs::remove(dumpPath_);
        // Both front ends are set because Ferrovane, once launched, inherits this environment.
        // COM2 names a path in the run folder that the test never creates.
        program_ = std::make_unique<testing_support::ChildProcess>(
            QUARLEN_PROGRAM, std::vector<std::string>{},
            std::vector<std::pair<std::string, std::string>>{{"QUARLEN_FRONTEND", "window"},
                                                             {"FERROVANE_FRONTEND", "window"},
                                                             {"GSETTINGS_BACKEND", "memory"},
                                                             {"DEVICE_COM2", (runFolder_ / "no-receiver").string()},
                                                             {"DEVICE_ROOT", (runFolder_ / "root").string()},
                                                             {"WINDOW_TEST_DUMP", dumpPath_},
                                                             {"WINDOW_TEST_SCRIPT", scriptPath_}},
            logPath_, testing_support::ChildProcess::Output::LogFile);
        ASSERT_TRUE(program_->started());
    }

    // Polls the front end's dump until ready says yes; fails (with the last dump) after timeout.
    ControlTreeDump waitFor(const std::string& what, const std::function<bool(const ControlTreeDump&)>& ready,
                            std::chrono::seconds timeout = std::chrono::seconds(20)) {
        // Unlike the Ferrovane fixture, this wait does not stop when the program ends. Ferrovane
        // keeps writing the same dump after Quarlen has exited.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            ControlTreeDump dump = ControlTreeDump::readFile(dumpPath_);
            if (ready(dump)) return dump;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "waited in vain for " << what << "; last dump:\n"
                      << readFile(dumpPath_) << "program output:\n"
                      << readFile(logPath_);
        return ControlTreeDump::readFile(dumpPath_);
    }

    // Ready when dialog 102 is shown with caption "Quarlen". The caption tells it apart from
    // Ferrovane's dialog, which also uses template 102 in the shared dump.
    ControlTreeDump waitForTheDialog() {
        return waitFor("Quarlen's dialog", [](const ControlTreeDump& d) {
            const DumpedDialog* dialog = d.dialog(102);
            return dialog != nullptr && dialog->caption == "Quarlen" && dialog->shown;
        });
    }

    void send(const std::string& command) { std::ofstream(scriptPath_, std::ios::app) << command << '\n'; }

    // The installer counts as having installed nothing when the device root holds no entries.
    bool rootIsEmpty() const { return fs::is_empty(runFolder_ / "root"); }

    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<testing_support::ChildProcess> program_;
    fs::path runFolder_;
    std::string dumpPath_;
    std::string scriptPath_;
    std::string logPath_;
};

TEST_F(QuarlenWindowTest, TopmostAt52By32With218By170AndItsFourControls) {
    start("quarlen");
    ControlTreeDump dump = waitForTheDialog();
    const DumpedDialog* dialog = dump.dialog(102);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(display_->capture(WINDOW_TEST_OUTPUT_DIR "/quarlen.png", dialog->frame));

    EXPECT_TRUE(dialog->modal);
    EXPECT_TRUE(dialog->topMost);
    EXPECT_TRUE(dialog->closeBox);
    EXPECT_EQ(dialog->icons, "11");
    // The position is fixed at 52, 32 rather than centred, with an outer size of 218 x 170.
    EXPECT_EQ(dialog->frame.x, 52);
    EXPECT_EQ(dialog->frame.y, 32);
    EXPECT_EQ(dialog->frame.width, 218);
    EXPECT_EQ(dialog->frame.height, 170);
    // The X server agrees (no window manager: the frame is the client area).
    std::string tree = commandOutput("xwininfo -display " + display_->name() + " -root -children");
    std::istringstream lines(tree);
    std::string line;
    bool found = false;
    // The same xwininfo search as for Ferrovane, this time for "Quarlen" at 218x170+52+32.
    while (std::getline(lines, line))
        found = found || (line.find("\"Quarlen\"") != std::string::npos && line.find("218x170+52+32") != std::string::npos);
    EXPECT_TRUE(found) << tree;

    ASSERT_EQ(dialog->controls.size(), std::size(expectedControls));
    for (size_t i = 0; i < std::size(expectedControls); ++i) {
        const ExpectedControl& expected = expectedControls[i];
        const DumpedControl& control = dialog->controls[i];
        SCOPED_TRACE("control " + std::to_string(i) + " \"" + expected.text + "\"");
        EXPECT_EQ(control.id, expected.id);
        EXPECT_EQ(control.kind, expected.kind);
        EXPECT_EQ(control.text, expected.text);
        EXPECT_TRUE(control.shown);
        EXPECT_TRUE(control.enabled);
        // No button of this dialog may be the default.
        EXPECT_FALSE(control.isDefault);
        EXPECT_TRUE(inside(control.rect, dialog->clientWidth, dialog->clientHeight));
        int padding = control.kind == std::string("button") ? 12 : 0;
        EXPECT_LE(control.textWidth + padding, control.rect.width);
        EXPECT_LE(control.textHeight, control.rect.height);
    }

    // Exit (1001) must end Quarlen with status 0 and leave the root empty.
    send("click 1001");
    EXPECT_EQ(program_->waitExit(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(rootIsEmpty());
}

TEST_F(QuarlenWindowTest, TheCaptionsOkEscapeAndTheCloseBoxEndItWithoutInstalling) {
    for (const char* command : {"key ctrl+return", "key escape", "close"}) {
        SCOPED_TRACE(command);
        // "close" gets its own tag. The key commands skip their four-character "key " prefix,
        // giving "ctrl+return" and "escape".
        start(command[0] == 'c' ? "close" : command + 4);
        waitForTheDialog();
        send(command);
        EXPECT_EQ(program_->waitExit(std::chrono::seconds(10)), 0);
        EXPECT_TRUE(rootIsEmpty());
        // The ended child is dropped before the next round.
        program_.reset();
    }
}

TEST_F(QuarlenWindowTest, OkInstallsClosesAndFerrovaneOpensItsOwnWindow) {
    start("install");
    waitForTheDialog();
    send("click 1000");
    // Quarlen itself must end with status 0 after installing. It gets 20 seconds, double the other
    // exits.
    EXPECT_EQ(program_->waitExit(std::chrono::seconds(20)), 0);
    // These three files must now be in the device root.
    for (const char* name : {"dlgsp2.bin", "Ferrovane.exe", "Kelvo300_GPS_Firmware_R10.s"})
        EXPECT_TRUE(fs::exists(runFolder_ / "root" / name)) << name;

    // The update tool inherited the test hooks: its warning box shows up in the same dump.
    waitFor("Ferrovane's warning", [](const ControlTreeDump& d) {
        const DumpedDialog* dialog = d.dialog(102);
        return dialog != nullptr && dialog->caption == "Ferrovane" && d.boxes.size() == 1 &&
               d.boxes[0].title == "Warning";
    });
    // End it: it was started by the installer, not by this test.
    pid_t ferrovane = -1;
    // Each /proc entry's exe link is compared with the installed Ferrovane.exe. Entries that are
    // not processes fail quietly through the error code, and stoi runs only on a matching entry.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) == runFolder_ / "root" / "Ferrovane.exe")
            ferrovane = std::stoi(entry.path().filename().string());
    }
    ASSERT_GT(ferrovane, 0);
    // Asked to end at its warning, it ends once its dialog is up: its boxes answered, by itself.
    ::kill(ferrovane, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    // Polls without blocking every 300 ms for up to 30 seconds, sending "answer" whenever the dump
    // shows a box.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = ::waitpid(ferrovane, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        if (!ControlTreeDump::readFile(dumpPath_).boxes.empty()) send("answer");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // After the deadline the process is killed and then waited for without WNOHANG, so it is
    // reaped before the checks.
    if (ended == 0) {
        ADD_FAILURE() << "Ferrovane did not end; last dump:\n" << readFile(dumpPath_);
        ::kill(ferrovane, SIGKILL);
        ended = ::waitpid(ferrovane, &status, 0);
    }
    EXPECT_EQ(ended, ferrovane);
    // Ferrovane must have exited normally, with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
