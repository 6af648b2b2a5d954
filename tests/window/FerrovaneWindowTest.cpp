// SPDX-License-Identifier: GPL-2.0-or-later
// Ferrovane on the real window, on a private X server, against the simulated receiver: the
// warning box, then the dialog of template 102 with every control where and as it should be,
// a screenshot of each, and the ways a user closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/window/ControlTreeDump.h"
#include "tests/window/XvfbDisplay.h"

using namespace window_tests;
namespace fs = std::filesystem;

namespace {

// The whole text the warning box must carry; it is compared in full against the dumped box text.
const char* const WarningText =
    "In order to upgrade the GPS-Firmware correctly, please stop ALL applications and apply external power to the "
    "device. It may take 5 minutes for upgrading.";
// The version the simulated receiver reports. SetUp passes it as --initial-version, and both the
// readiness check and the table row for control 1022 expect it as that control's text.
const char* const ReceiverVersion = "2.3.2.01.07";

// One row of the expected dialog: the control's id (-1 where the template gives it none), its kind
// as the dump spells it, its text, and whether it is shown.
struct ExpectedControl {
    int id;
    const char* kind;
    const char* text;
    bool shown;  // hidden controls are disabled too, shown ones enabled
};

// Template 102 in template order, as the dialog stands once its initialisation is over.
const ExpectedControl expectedControls[] = {
    {1002, "button", "LoaderFile", false},
    {1003, "edit", "", false},
    {1008, "button", "Update", true},
    {1009, "static", "Status:", true},
    {1010, "static", "Ready", true},
    {1007, "button", "Target File", false},
    {1001, "edit", "", false},
    {1013, "progress", "", true},
    {1015, "button", "F/W Version", false},
    {1017, "combo", "COM2", false},
    {-1, "static", "The new version after upgrade:", true},
    {1021, "button", "Repair", false},
    {-1, "static", "Current Firmware version:", true},
    {-1, "static", "Please select the file to update:", false},
    {-1, "static", "Version1.0", true},
    {1022, "static", ReceiverVersion, true},
    {1023, "static", " 2.4.13.03.10", true},
};

// True when inner lies wholly within a box of width x height at the origin. The rects are in
// client coordinates, so a control at x 290 and 10 wide fails against 297, since 290 + 10 = 300.
bool inside(const ScreenRect& inner, int width, int height) {
    return inner.x >= 0 && inner.y >= 0 && inner.x + inner.width <= width && inner.y + inner.height <= height;
}

// Each test gets its own X server, its own simulated receiver on a pty, and a run folder named
// after the test, where each program start leaves its dump, script and log.
class FerrovaneWindowTest : public ::testing::Test {
protected:
    // A fatal ASSERT here ends SetUp, and the test body is then not run. The display comes first
    // because everything drawn later needs it.
    void SetUp() override {
        display_ = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display_->running()) << display_->error();
        sim_ = std::make_unique<testing_support::SimProcess>(
            SIM_PROGRAM, std::vector<std::string>{"--initial-version", ReceiverVersion});
        ASSERT_TRUE(sim_->started()) << "receiver-sim did not report its pty";
        // The folder is wiped so that files left by an earlier run of the same test cannot satisfy
        // a wait. Its "root" subfolder serves the program as its device root.
        runFolder_ = fs::path(WINDOW_TEST_OUTPUT_DIR) /
                     ("run-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(runFolder_);
        fs::create_directories(runFolder_ / "root");
    }

    // Each tag gets its own files, so the rounds of a loop that starts the program several times
    // do not read each other's dump or commands.
    void start(const std::string& tag) {
        dumpPath_ = (runFolder_ / (tag + ".dump")).string();
        scriptPath_ = (runFolder_ / (tag + ".script")).string();
        logPath_ = (runFolder_ / (tag + ".log")).string();
        // The script starts empty, so the hook in the program finds no command before the test
        // sends one.
        std::ofstream(scriptPath_, std::ios::trunc).flush();
        // The environment selects the window front end, keeps GSettings in memory, puts COM2 on
        // the simulator's pty and the device root in the run folder, and points the hook at the
        // dump and the script. The program's output goes to the log file.
        program_ = std::make_unique<testing_support::ChildProcess>(
            FERROVANE_PROGRAM, std::vector<std::string>{},
            std::vector<std::pair<std::string, std::string>>{{"FERROVANE_FRONTEND", "window"},
                                                             {"GSETTINGS_BACKEND", "memory"},
                                                             {"DEVICE_COM2", sim_->ptyPath()},
                                                             {"DEVICE_ROOT", (runFolder_ / "root").string()},
                                                             {"WINDOW_TEST_DUMP", dumpPath_},
                                                             {"WINDOW_TEST_SCRIPT", scriptPath_}},
            logPath_, testing_support::ChildProcess::Output::LogFile);
        ASSERT_TRUE(program_->started());
    }

    // Polls the front end's dump until ready says yes; fails (with the last dump) after timeout.
    ControlTreeDump waitFor(const std::string& what, const std::function<bool(const ControlTreeDump&)>& ready,
                            std::chrono::seconds timeout = std::chrono::seconds(20)) {
        // The dump is reread every 50 ms. The loop stops early once the program has ended, because
        // no newer dump can come. ADD_FAILURE does not stop the test, so the caller goes on with
        // the last dump.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            ControlTreeDump dump = ControlTreeDump::readFile(dumpPath_);
            if (ready(dump)) return dump;
            if (program_->waitExit(std::chrono::milliseconds(0))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "waited in vain for " << what << "; last dump:\n"
                      << testing_support::SimProcess::readFile(dumpPath_) << "program output:\n"
                      << testing_support::SimProcess::readFile(logPath_);
        return ControlTreeDump::readFile(dumpPath_);
    }

    // Each command becomes one appended line. The hook runs only the lines past those it has
    // already run, and the stream is closed and flushed when the call returns.
    void send(const std::string& command) {
        std::ofstream script(scriptPath_, std::ios::app);
        script << command << '\n';
    }

    // Starts Ferrovane, answers the warning with Enter and waits for the dialog to be ready.
    ControlTreeDump startAndPassTheWarning(const std::string& tag) {
        start(tag);
        waitFor("the warning box", [](const ControlTreeDump& d) { return !d.boxes.empty(); });
        send("key return");
        return waitFor("the dialog after the first version read", [](const ControlTreeDump& d) {
            const DumpedDialog* dialog = d.dialog(102);
            const DumpedControl* version = dialog != nullptr ? dialog->control(1022) : nullptr;
            // The dialog counts as ready only when no box is open, dialog 102 is shown, and 1022
            // shows ReceiverVersion.
            return d.boxes.empty() && dialog->shown && version != nullptr && version->text == ReceiverVersion;
        });
    }

    // Members are destroyed in reverse order, so the program goes before the receiver and the X
    // server it uses.
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<testing_support::SimProcess> sim_;
    std::unique_ptr<testing_support::ChildProcess> program_;
    fs::path runFolder_;
    std::string dumpPath_;
    std::string scriptPath_;
    std::string logPath_;
};

TEST_F(FerrovaneWindowTest, WarningThenTheDialogWithEveryControlOfItsTemplateInside297By202) {
    start("ferrovane");
    ControlTreeDump atStart = waitFor("the warning box", [](const ControlTreeDump& d) { return !d.boxes.empty(); });
    // Exactly one box, the warning, must be open at the start.
    ASSERT_EQ(atStart.boxes.size(), 1u);
    const DumpedBox& warning = atStart.boxes[0];
    EXPECT_EQ(warning.title, "Warning");
    EXPECT_EQ(warning.text, WarningText);
    EXPECT_TRUE(warning.owned);
    ASSERT_NE(atStart.dialog(102), nullptr);
    // The dialog already exists in the dump at this point but is hidden.
    EXPECT_FALSE(atStart.dialog(102)->shown) << "the dialog shows only after the warning";
    // The screenshot covers just the box's frame.
    EXPECT_TRUE(display_->capture(WINDOW_TEST_OUTPUT_DIR "/ferrovane-warning.png", warning.frame));

    send("key return");
    ControlTreeDump dump = waitFor("the dialog after the first version read", [](const ControlTreeDump& d) {
        const DumpedDialog* dialog = d.dialog(102);
        const DumpedControl* version = dialog != nullptr ? dialog->control(1022) : nullptr;
        return d.boxes.empty() && dialog != nullptr && dialog->shown && version != nullptr &&
               version->text == ReceiverVersion;
    });
    const DumpedDialog* dialog = dump.dialog(102);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(display_->capture(WINDOW_TEST_OUTPUT_DIR "/ferrovane.png", dialog->frame));

    // Placed top-most, then centred; the size stays 297 x 202.
    EXPECT_EQ(dialog->caption, "Ferrovane");
    EXPECT_TRUE(dialog->modal);
    EXPECT_TRUE(dialog->topMost);
    EXPECT_TRUE(dialog->closeBox);
    EXPECT_EQ(dialog->icons, "11");
    // The centre is computed with integer division. The geometry string below hard-codes 363+283,
    // which equals (Width-297)/2 and (Height-202)/2 on a 1024 x 768 screen, since 727/2 = 363 and
    // 566/2 = 283.
    EXPECT_EQ(dialog->frame.x, (XvfbDisplay::Width - 297) / 2);
    EXPECT_EQ(dialog->frame.y, (XvfbDisplay::Height - 202) / 2);
    EXPECT_EQ(dialog->frame.width, 297);
    EXPECT_EQ(dialog->frame.height, 202);
    // The X server agrees: a mapped top-level "Ferrovane" of 297 x 202 at the centre (no window
    // manager: the frame is the client area).
    std::string tree = commandOutput("xwininfo -display " + display_->name() + " -root -children");
    std::istringstream lines(tree);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        found = found || (line.find("\"Ferrovane\"") != std::string::npos &&
                          line.find("297x202+363+283") != std::string::npos);
    }
    EXPECT_TRUE(found) << tree;

    // The dump lists controls in template order, so row i of the table describes control i.
    ASSERT_EQ(dialog->controls.size(), std::size(expectedControls));
    for (size_t i = 0; i < std::size(expectedControls); ++i) {
        const ExpectedControl& expected = expectedControls[i];
        const DumpedControl& control = dialog->controls[i];
        SCOPED_TRACE("control " + std::to_string(i) + " \"" + expected.text + "\"");
        EXPECT_EQ(control.id, expected.id);
        EXPECT_EQ(control.kind, expected.kind);
        EXPECT_EQ(control.text, expected.text);
        EXPECT_EQ(control.shown, expected.shown);
        EXPECT_EQ(control.enabled, expected.shown);
        // Hidden controls get no geometry or legibility checks.
        if (!expected.shown) continue;
        // Visible and legible: inside the client area, and the text fits its control.
        EXPECT_TRUE(inside(control.rect, dialog->clientWidth, dialog->clientHeight));
        // A button must be 12 px wider than its text. For example, text 40 px wide needs a button
        // at least 52 px wide. Other kinds only need the text to fit.
        int padding = control.kind == std::string("button") ? 12 : 0;
        EXPECT_LE(control.textWidth + padding, control.rect.width);
        EXPECT_LE(control.textHeight, control.rect.height);
        if (!control.text.empty()) {
            // Non-empty text must be at least 11 px high.
            EXPECT_GE(control.textHeight, 11) << "text too small to read";
        }
    }
    // Update (1008) must be the dialog's default button.
    EXPECT_TRUE(dialog->control(1008)->isDefault);
    // The dump writes combo items quoted and comma-separated. Selection 1 is "COM2", which matches
    // the control's text in the table.
    EXPECT_EQ(dialog->control(1017)->items, "\"COM1\",\"COM2\"");
    EXPECT_EQ(dialog->control(1017)->selected, 1);

    // The caption's OK, from the keyboard.
    send("key ctrl+return");
    EXPECT_EQ(program_->waitExit(std::chrono::seconds(10)), 0);
}

TEST_F(FerrovaneWindowTest, TheDialogIsOnTheScreenDuringTheFirstVersionRead) {
    // A silent receiver holds the window thread in the read for 15 to 17 seconds: 10 to 12 at
    // 4800, then a second of listening at each other rate.
    sim_ = std::make_unique<testing_support::SimProcess>(SIM_PROGRAM, std::vector<std::string>{"--silent"});
    ASSERT_TRUE(sim_->started());
    // The place where the centred 297 x 202 dialog will stand, computed as in the first test.
    const ScreenRect centre{(XvfbDisplay::Width - 297) / 2, (XvfbDisplay::Height - 202) / 2, 297, 202};
    std::string empty = (runFolder_ / "screen-before.png").string();
    std::string during = WINDOW_TEST_OUTPUT_DIR "/ferrovane-during-read.png";
    // A baseline shot of the empty centre, taken before the program starts.
    ASSERT_TRUE(display_->capture(empty, centre));
    start("silent");
    waitFor("the warning box", [](const ControlTreeDump& d) { return !d.boxes.empty(); });
    send("key return");
    // Three seconds after Enter, well inside the 15 to 17 second read, the screen shows whether
    // the dialog was painted before the read.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(display_->capture(during, centre));
    // Still in the read: "Read Failed!" comes only when it is over.
    ControlTreeDump afterRead = waitFor(
        "Read Failed!", [](const ControlTreeDump& d) { return !d.boxes.empty() && d.boxes[0].text == "Read Failed!"; },
        std::chrono::seconds(30));
    // More than a quarter of the dialog's 297 * 202 = 59994 pixels, that is over 14998, must
    // differ from the baseline.
    EXPECT_GT(differingPixels(empty, during), 297 * 202 / 4) << "the dialog was not painted before the read";
    // "answer" dismisses the Read Failed! box, and "close" then closes the dialog.
    send("answer");
    send("close");
    EXPECT_EQ(program_->waitExit(std::chrono::seconds(10)), 0);
}

TEST_F(FerrovaneWindowTest, DuringTheTransferTheBarFillsAndTheStatusLineShowsThePercentage) {
    // The wire's own speed: the records take long enough to be seen going out.
    sim_ = std::make_unique<testing_support::SimProcess>(SIM_PROGRAM, std::vector<std::string>{});
    ASSERT_TRUE(sim_->started());
    // Both images are copied into the device root under the names the dialog will use.
    fs::copy_file(LOADER_IMAGE, runFolder_ / "root" / "dlgsp2.bin");
    fs::copy_file(FIRMWARE_IMAGE, runFolder_ / "root" / "Kelvo300_GPS_Firmware_R10.s");
    startAndPassTheWarning("update");
    send("click 1008");
    // Returns -1 unless the status ends in '%'. Otherwise atoi reads the leading number, so "37%"
    // gives 37.
    auto percentOf = [](const DumpedControl* status) {
        if (status == nullptr || status->text.empty() || status->text.back() != '%') return -1;
        return std::atoi(status->text.c_str());
    };
    // This flag latches. Once a dump has shown the records message, later dumps whose status is
    // only a percentage still count. It is captured by reference, so it outlives each call.
    bool sawRecords = false;
    ControlTreeDump during = waitFor(
        "the records a tenth of the way",
        [&](const ControlTreeDump& d) {
            const DumpedDialog* dialog = d.dialog(102);
            if (dialog == nullptr) return false;
            sawRecords = sawRecords || dialog->control(1010)->text == "Transmitting target S-records file..";
            return sawRecords && percentOf(dialog->control(1010)) >= 10;
        },
        std::chrono::seconds(90));
    const DumpedDialog* dialog = during.dialog(102);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(display_->capture(WINDOW_TEST_OUTPUT_DIR "/ferrovane-transfer.png", dialog->frame));
    const int percent = percentOf(dialog->control(1010));
    const int bar = dialog->control(1013)->value;
    EXPECT_GT(bar, 0);
    EXPECT_LT(bar, 100) << "part-filled";
    // The bar and the percentage shown may differ by at most one step.
    EXPECT_LE(std::abs(bar - percent), 1) << "one step per percentage shown";
    EXPECT_FALSE(dialog->control(1008)->enabled) << "Update is disabled during the update";
    // Refused while the worker runs: the dialog stays.
    send("key escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(program_->waitExit(std::chrono::milliseconds(0)));
    // A signal too; it says so once, and the program would end when the update has ended.
    ::kill(program_->pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(program_->waitExit(std::chrono::milliseconds(0)));
    EXPECT_NE(testing_support::SimProcess::readFile(logPath_).find(
                  "Ferrovane: an update is running; the program ends by itself when the update has ended\n"),
              std::string::npos);
}

TEST_F(FerrovaneWindowTest, EscapeTheCloseBoxAndASignalEndTheProgram) {
    // Each round ends the dialog a different way and must see exit status 0.
    for (const char* command : {"key escape", "close", "SIGTERM"}) {
        SCOPED_TRACE(command);
        // The tag is picked by the first character: 'k' gives escape, 'c' gives close, anything
        // else gives sigterm.
        std::string tag = command[0] == 'k' ? "escape" : command[0] == 'c' ? "close" : "sigterm";
        startAndPassTheWarning(tag);
        // The signal's thread has to wake the toolkit's loop, which waits for the user.
        if (tag == "sigterm") {
            ::kill(program_->pid(), SIGTERM);
        } else {
            send(command);
        }
        EXPECT_EQ(program_->waitExit(std::chrono::seconds(10)), 0);
        // The ended child is dropped before the next round starts a new one.
        program_.reset();
    }
}

}  // namespace
