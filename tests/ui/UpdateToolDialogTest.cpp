// SPDX-License-Identifier: GPL-2.0-or-later
// The update tool's dialog as the user and the clock see it: boxes, control texts, timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/posix/HostServices.h"
#include "tests/support/ScopedEnv.h"
#include "platform/Text.h"
#include "platform/UserActions.h"
#include "platform/ui/CProgressCtrl.h"
#include "platform/ui/SystemIdle.h"
#include "tests/ui/DialogFixture.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/ui/CUpdateToolApp.h"
#include "updatetool/ui/CUpdateToolDlg.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/ui/Resource.h"

using testing_support::DialogFixture;
using testing_support::ShownBox;
using testing_support::TestFrontEnd;

namespace {

using UpdateToolDialog = DialogFixture;

// This is the front end's log line for the owned warning box, used both as step 2 of the
// initialisation and in boxes checks.
const std::string warningBox =
    "box owned \"Warning\" \"In order to upgrade the GPS-Firmware correctly, please stop ALL applications and apply "
    "external power to the device. It may take 5 minutes for upgrading.\"";

// Returns the index of the first equal line, or log.size() when the line is absent, so a missing
// line compares as coming after every line that is present.
size_t positionOf(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<size_t>(std::find(log.begin(), log.end(), line) - log.begin());
}

// Makes a hidden button reachable, as if the template showed it.
void reveal(int controlId) {
    // The buttons are shown and enabled through the dialog's own windows. Without this, a press on
    // them is ignored, as HiddenButtonsCannotBePressed checks.
    mainDialog->GetDlgItem(controlId)->ShowWindow(true);
    mainDialog->GetDlgItem(controlId)->EnableWindow(true);
}

}  // namespace

TEST_F(UpdateToolDialog, InitialisationRunsItsStepsInOrder) {
    runDialog([](TestFrontEnd& ui) { ui.closeRequest(); });

    // The version is read after the dialog has ended and must be non-empty, because step 12
    // expects its text on the control.
    std::wstring version = currentVersion;
    ASSERT_FALSE(version.empty());
    // The initialisation's steps in their order, each with the front-end lines it makes; the
    // lines of one step may come in any order (the large and the small icon have none). How
    // the combo box gets its items is the dialog layer's business: its end state is checked
    // in ShowsTheFixedTextsAndTheHiddenPortChoice, so its lines are not listed here.
    struct Step {
        const char* legend;
        std::vector<std::string> lines;
    };
    const Step steps[] = {
        {"created hidden", {"create 102 hidden"}},
        {"1. top-most at 10, 10, 297 x 202, and hidden", {"place topmost 10 10 297 202", "show 0"}},
        {"2. the warning, owned by the hidden dialog", {warningBox}},
        {"3. shown", {"show 1"}},
        {"4. the fields into the controls", {"text 1022 \"\"", "text 1023 \" 2.4.13.03.10\""}},
        {"5. the large and the small icon", {"icon large 128", "icon small 128"}},
        {"6. centred", {"centre"}},
        {"9. \"Ready\" on the control", {"text 1010 \"Ready\""}},
        {"10. timer 1", {"timer 1 2000"}},
        {"12. the version read", {"text 1022 \"" + platform::toUtf8(version) + "\""}},
        {"13. timer 100", {"timer 100 1"}},
        {"the modal run, ended by the close box", {"modal", "user close", "end 2", "destroy"}},
    };
    // Only lines starting with these prefixes are kept. The combo box's lines match none of them,
    // so the steps can be matched against the log without them.
    const std::vector<std::string> log =
        ui.logOf({"create", "place", "show", "box", "text 1010", "text 1022", "text 1023", "icon", "centre", "timer",
                  "kill", "modal", "user", "end", "destroy"});
    // Each step consumes the next lines.size() log entries, and both sides are sorted so order
    // within a step does not matter. For example, step 4 takes two entries, and text 1023 before
    // text 1022 still matches.
    size_t at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.legend);
        // Asserting before building the sub-vector keeps its iterators from running past the end
        // of the log.
        ASSERT_LE(at + step.lines.size(), log.size());
        std::vector<std::string> made(log.begin() + at, log.begin() + at + step.lines.size());
        std::vector<std::string> wanted = step.lines;
        std::sort(made.begin(), made.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(made, wanted);
        at += step.lines.size();
    }
    // After the last step nothing may remain. The std::min guards the case where an earlier
    // mismatch left at past the end.
    EXPECT_EQ(std::vector<std::string>(log.begin() + std::min(at, log.size()), log.end()), std::vector<std::string>{});
    // The warning is the only box of a normal start-up.
    EXPECT_EQ(ui.boxes().size(), 1u);
}

TEST_F(UpdateToolDialog, ShowsTheFixedTextsAndTheHiddenPortChoice) {
    runDialog([](TestFrontEnd& ui) {
        EXPECT_EQ(ui.text(IDC_CURRENT_VERSION), currentVersion);
        EXPECT_EQ(ui.text(IDC_NEW_VERSION), L" 2.4.13.03.10");
        EXPECT_EQ(ui.text(IDC_STATUS), L"Ready");
        const auto& port = ui.control(IDC_PORT);
        EXPECT_EQ(port.items, (std::vector<std::wstring>{L"COM1", L"COM2"}));
        EXPECT_EQ(port.selected, 1);
        EXPECT_FALSE(port.visible);
        EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
        // The placement matches the one logged in step 1 of the initialisation.
        EXPECT_EQ(ui.placement(), (platform::ui::WindowPlacement{true, 10, 10, 297, 202}));
        EXPECT_TRUE(ui.windowShown());
        ui.okCommand();
    });
    // The version shown at start is the one the simulated receiver reports.
    EXPECT_EQ(currentVersion, platform::fromUtf8(ports->receiver().reportedVersion()));
}

TEST_F(UpdateToolDialog, SilentReceiverGivesReadFailedThenReady) {
    sim::Options silent;
    silent.faults.silent = true;
    useReceiverWith(silent);
    uint64_t warningAtMs = 0;
    uint64_t failedAtMs = 0;
    // Any box not titled Warning stores its time in failedAtMs, so with two boxes the second is
    // the read failure.
    ui.onBox([&](const ShownBox& box) {
        (box.title == L"Warning" ? warningAtMs : failedAtMs) = clock.nowMs();
    });

    runDialog([](TestFrontEnd& ui) {
        EXPECT_EQ(ui.text(IDC_CURRENT_VERSION), L"");
        EXPECT_EQ(ui.text(IDC_STATUS), L"Ready");
        ui.closeRequest();
    });

    auto shown = ui.boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], (ShownBox{platform::ui::NoWindow, L"Read Failed!", L"Message", 0x10, true}));
    // The read blocks initialisation between timer 1 and timer 100: 10 to 12 seconds at 4800,
    // then a second of silence at each of the five other rates.
    auto log = ui.log();
    size_t failed = positionOf(log, "box unowned \"Message\" \"Read Failed!\"");
    // Together with the next check, this places the failure box after timer 1 is set and before
    // timer 100 is. An absent box gets index log.size() and so fails the second check.
    EXPECT_LT(positionOf(log, "timer 1 2000"), failed);
    EXPECT_LT(failed, positionOf(log, "timer 100 1"));
    // From the comment above, 10 + 5 = 15 s is the least, and 12 + 5 = 17 s the most, with 100 ms
    // allowed on top.
    EXPECT_GE(failedAtMs - warningAtMs, 15'000u);
    EXPECT_LE(failedAtMs - warningAtMs, 17'100u);
    EXPECT_TRUE(ports->writes().empty()) << "listening writes nothing";
}

TEST_F(UpdateToolDialog, StartTimerTicksOnceAndStatusTimerKeepsRunning) {
    uint64_t resetsBefore = SystemIdleTimerResets();
    runDialog([](TestFrontEnd& ui) {
        // fireTimer reports whether the timer was running. The start timer ticks once and is then
        // gone, so a second fire returns false, while timer 1 keeps its 2000 ms period through two
        // ticks.
        EXPECT_TRUE(ui.fireTimer(StartTimerId));
        EXPECT_FALSE(ui.timerRunning(StartTimerId));
        EXPECT_FALSE(ui.fireTimer(StartTimerId));
        EXPECT_EQ(ui.timerPeriod(StatusTimerId), 2000u);
        EXPECT_TRUE(ui.fireTimer(StatusTimerId));
        EXPECT_TRUE(ui.fireTimer(StatusTimerId));
        EXPECT_TRUE(ui.timerRunning(StatusTimerId));
        ui.closeRequest();
    });
    // Only timer 100 is ever killed, and the status timer is left running up to the close.
    EXPECT_EQ(ui.logOf({"kill"}), std::vector<std::string>{"kill 100"});
    // Every tick of timer 1, and only those, resets the idle timer.
    EXPECT_EQ(SystemIdleTimerResets() - resetsBefore, 2u);
}

TEST_F(UpdateToolDialog, ManyStatusChangesBetweenTwoTicksShowOnlyTheLast) {
    runDialog([](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.clearLog();
        // Three texts are flagged before a single tick. The tick shows only the last one and
        // clears the flag, which is why the log holds a single text line.
        for (const wchar_t* text : {L"first", L"second", L"third"}) {
            statusText.Set(text);
            statusDirty = 1;
        }
        ui.fireTimer(StatusTimerId);
        EXPECT_EQ(statusDirty.load(), 0);
        // A text written without setting the flag waits for a tick that finds the flag.
        statusText.Set(L"unflagged");
        ui.fireTimer(StatusTimerId);
        EXPECT_EQ(ui.logOf({"text 1010"}), std::vector<std::string>{"text 1010 \"third\""});
        ui.closeRequest();
    });
}

// With Update disabled and workerDone at 0, a tick changes nothing. Once workerDone is 1, the next
// tick stops timer 1 and enables Update.
TEST_F(UpdateToolDialog, WorkerDoneStopsTheStatusTimerAndEnablesUpdate) {
    runDialog([](TestFrontEnd& ui) {
        mainDialog->GetDlgItem(IDC_UPDATE)->EnableWindow(false);
        ui.fireTimer(StatusTimerId);
        EXPECT_TRUE(ui.timerRunning(StatusTimerId));
        EXPECT_FALSE(ui.control(IDC_UPDATE).enabled);
        workerDone = 1;
        ui.fireTimer(StatusTimerId);
        EXPECT_FALSE(ui.timerRunning(StatusTimerId));
        EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
        ui.closeRequest();
    });
}

TEST_F(UpdateToolDialog, OkCancelAndCloseAreRefusedWhileAnUpdateRuns) {
    struct Case {
        const char* name;
        // act is a pointer to a TestFrontEnd member, called through .* below, so each case runs
        // its own dialog with one kind of request.
        void (TestFrontEnd::*act)();
        int result;
    };
    const Case cases[] = {
        {"OK", &TestFrontEnd::okCommand, IdOk},
        {"Cancel", &TestFrontEnd::cancelCommand, IdCancel},
        {"close", &TestFrontEnd::closeRequest, IdCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int result = runDialog([&](TestFrontEnd& ui) {
            // While updateBusy is set, both attempts are ignored and the port stays open. After it
            // is cleared, a single attempt ends the dialog with the case's result.
            ASSERT_TRUE(GpsPort.handle);
            updateBusy = 1;
            (ui.*c.act)();
            (ui.*c.act)();
            EXPECT_FALSE(ui.ended());
            EXPECT_TRUE(GpsPort.handle);
            updateBusy = 0;
            (ui.*c.act)();
            EXPECT_TRUE(ui.ended());
        });
        EXPECT_EQ(result, c.result);
        // Once the dialog has ended, both the GPS port handle and the serial link are closed.
        EXPECT_FALSE(GpsPort.handle);
        EXPECT_FALSE(serialLink.IsOpen());
    }
}

TEST_F(UpdateToolDialog, HiddenButtonsCannotBePressed) {
    runDialog([](TestFrontEnd& ui) {
        ui.clearLog();
        // A stale sentinel shows that no press led to a fresh version read.
        currentVersion = L"stale";
        for (int id : {IDC_LOADER_FILE, IDC_TARGET_FILE, IDC_FW_VERSION, IDC_REPAIR}) ui.press(id);
        // No file dialog, no repair (it would disable its button), no fresh version read.
        EXPECT_EQ(ui.logOf({"file", "enable", "box", "text"}), std::vector<std::string>{});
        EXPECT_EQ(currentVersion, L"stale");
        ui.closeRequest();
    });
}

TEST_F(UpdateToolDialog, RepairReportsItsOutcomeOnTheStatusLine) {
    struct Case {
        const char* name;
        bool silent;
        bool linkOpenFails;
        const wchar_t* status;
    };
    const Case cases[] = {
        {"receiver answers", false, false, L"Check successfully."},
        {"receiver silent", true, false, L"Check&Repair fail."},
        {"port cannot be opened", false, true, L"Check&Repair fail."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The receiver options are set before runDialog, so each case starts the dialog against
        // its own simulated receiver.
        sim::Options options;
        options.faults.silent = c.silent;
        useReceiverWith(options);
        // The flag is cleared so that each case starts with it down.
        workerDone = 0;
        ui.clearLog();
        bool repairWasDisabledDuringBox = false;
        // Only boxes other than the warning and the read failure count, and the last such box sets
        // the flag. The test expects it true only when the port cannot be opened.
        ui.onBox([&](const ShownBox& box) {
            if (box.title != L"Warning" && box.text != L"Read Failed!") {
                repairWasDisabledDuringBox = !ui.control(IDC_REPAIR).enabled;
            }
        });
        runDialog([&](TestFrontEnd& ui) {
            ui.fireTimer(StartTimerId);
            reveal(IDC_REPAIR);
            // Update is disabled here so that the check after the tick shows the tick giving it
            // back.
            mainDialog->GetDlgItem(IDC_UPDATE)->EnableWindow(false);
            // The open failure is set after start-up and before the press, so only the repair's
            // open is refused.
            ports->faults().openFails = c.linkOpenFails;
            ui.clearLog();
            ui.press(IDC_REPAIR);
            // The press must produce exactly one disable followed by one enable.
            EXPECT_EQ(ui.logOf({"enable"}), (std::vector<std::string>{"enable 1021 0", "enable 1021 1"}));
            // The text waits for the timer, which then also gives Update back.
            EXPECT_NE(ui.text(IDC_STATUS), c.status);
            ui.fireTimer(StatusTimerId);
            EXPECT_EQ(ui.text(IDC_STATUS), c.status);
            EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
            EXPECT_FALSE(ui.timerRunning(StatusTimerId));
            // The failure is cleared so that closing, and the next case, open the port normally.
            ports->faults().openFails = false;
            ui.closeRequest();
        });
        EXPECT_EQ(repairWasDisabledDuringBox, c.linkOpenFails);
    }
}

TEST_F(UpdateToolDialog, FileButtonsAskForAFileAndShowItsPath) {
    struct Case {
        int button;
        int pathControl;
        const char* filter;
    };
    const Case cases[] = {
        {IDC_LOADER_FILE, IDC_LOADER_PATH, "Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||"},
        {IDC_TARGET_FILE, IDC_FIRMWARE_PATH,
         "Hitachi Files (*.s)|*.s|Motorola Files (*.s3)|*.s3|All Files (*.*)|*.*||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ui.clearLog();
        runDialog([&](TestFrontEnd& ui) {
            reveal(c.button);
            // The first press answers with a path that lands on the path control. The second press
            // is cancelled with nullopt and must leave that path in place.
            ui.answerFileDialogs(L"/media/card/dlgsp2.bin");
            ui.press(c.button);
            EXPECT_EQ(ui.text(c.pathControl), L"/media/card/dlgsp2.bin");
            ui.answerFileDialogs(std::nullopt);
            ui.press(c.button);
            EXPECT_EQ(ui.text(c.pathControl), L"/media/card/dlgsp2.bin");
            ui.closeRequest();
        });
        // Both buttons are expected to ask with the same title and initial folder. Only the filter
        // differs between the cases, and each case asks twice.
        std::string asked = std::string("file \"Specify a Boot Loader File\" \"") + c.filter + "\" \"\\\\My Document\" explorer";
        EXPECT_EQ(ui.logOf({"file"}), (std::vector<std::string>{asked, asked}));
    }
}

TEST_F(UpdateToolDialog, FwVersionRereadsTheVersionButLeavesTheVersionLine) {
    runDialog([](TestFrontEnd& ui) {
        // The shown text is kept before the press so the test can check that the version is
        // re-read into currentVersion while the control keeps its old text and the port stays
        // open.
        std::wstring shown = ui.text(IDC_CURRENT_VERSION);
        currentVersion = L"stale";
        reveal(IDC_FW_VERSION);
        ui.press(IDC_FW_VERSION);
        EXPECT_NE(currentVersion, L"stale");
        EXPECT_EQ(ui.text(IDC_CURRENT_VERSION), shown);
        EXPECT_TRUE(GpsPort.handle);
        ui.closeRequest();
    });
}

TEST_F(UpdateToolDialog, StatusWrittenFromAnotherThreadChangesHandsWhole) {
    runDialog([](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        std::atomic<bool> finished{false};
        // Each text has a dot tail of i % 40, so successive texts differ in length while the
        // window thread ticks without pause.
        std::thread writer([&] {
            for (int i = 1; i <= 300; ++i) {
                statusText.Set(L"status " + std::to_wstring(i) + std::wstring(i % 40, L'.'));
                statusDirty = 1;
            }
            finished = true;
        });
        while (!finished) ui.fireTimer(StatusTimerId);
        writer.join();
        // One tick after the join picks up the last flagged text, which is "status 300" with 300 %
        // 40 = 20 dots.
        ui.fireTimer(StatusTimerId);
        EXPECT_EQ(ui.text(IDC_STATUS), L"status 300" + std::wstring(300 % 40, L'.'));
        ui.closeRequest();
    });
}

TEST_F(UpdateToolDialog, ProgressRequestsFromAnotherThreadAreServedWhileABoxIsOpen) {
    runDialog([](TestFrontEnd& ui) {
        auto* bar = dynamic_cast<CProgressCtrl*>(mainDialog->GetDlgItem(IDC_PROGRESS));
        ASSERT_NE(bar, nullptr);
        std::atomic<bool> finished{false};
        std::thread worker;
        // The worker is started from inside the box callback, so all its bar calls are made while
        // the box is open.
        ui.onBox([&](const ShownBox&) {
            worker = std::thread([&] {
                bar->SetRange(0, 100);
                bar->SetPos(0);
                bar->SetStep(1);
                for (int i = 0; i < 37; ++i) bar->StepIt();
                finished = true;
            });
        });
        // The box stays open until the worker is through: only the box's own loop can serve it.
        ui.answerBoxesWhen([&] { return finished.load(); });
        ui.clearLog();
        ::MessageBox(mainDialog, L"busy", L"Test");
        // A box that gave up waiting must not leave the worker stuck in a request.
        ui.serveUntil([&] { return finished.load(); }, std::chrono::seconds(20));
        worker.join();
        ui.answerBoxesWhen(nullptr);
        EXPECT_EQ(ui.control(IDC_PROGRESS).position, 37);
        const auto log = ui.log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front(), "box owned \"Test\" \"busy\"");
        EXPECT_EQ(log.back(), "answered \"Test\"");
        // Every request in between, in order, and made by the window thread.
        std::vector<std::string> progress(log.begin() + 1, log.end() - 1);
        ASSERT_EQ(progress.size(), 38u) << "the range and step, then 37 steps";
        EXPECT_EQ(progress.front(), "range 1013 0..100 step 1");
        for (int i = 1; i <= 37; ++i) EXPECT_EQ(progress[i], "progress 1013 " + std::to_string(i));
        ui.closeRequest();
    });
}

TEST(UpdateToolApp, StartUpRunsTheDialogAsTheMainWindowAndLetsGoOfIt) {
    testing_support::TestFrontEnd ui;
    platform::installHostServices();
    platform::ui::installFrontEnd(&ui);
    testing_support::ScopedEnv port("DEVICE_COM2", "/nonexistent/receiver");
    // The test builds its own front end and host services rather than using the fixture, and it
    // points COM2 at a path that does not exist.
    platform::noteUserAction();  // a run of its own: what an earlier test was told is not this one's
    // The host's root folder would be made in the user's home otherwise.
    testing_support::ScopedEnv root("DEVICE_ROOT", ::testing::TempDir().c_str());
    CUpdateToolApp app;
    CWnd* mainWindowDuringRun = nullptr;
    CWnd* mainDialogDuringRun = nullptr;
    // The main window and the dialog are captured while the modal run is under way, then OK ends
    // it.
    ui.onModal([&](TestFrontEnd& ui) {
        mainWindowDuringRun = app.mainWindow;
        mainDialogDuringRun = mainDialog;
        ui.okCommand();
    });
    app.Run();
    // The dialog that ran is the application's main window while it runs, and no longer after.
    EXPECT_NE(mainWindowDuringRun, nullptr);
    EXPECT_EQ(mainWindowDuringRun, mainDialogDuringRun);
    EXPECT_TRUE(ui.ended());
    EXPECT_EQ(ui.result(), IdOk);
    EXPECT_EQ(mainDialog, nullptr);
    EXPECT_EQ(app.mainWindow, nullptr);
    // A window's user reads no standard error: after the device's box, ours says why and what to do.
    const auto boxes = ui.boxes();
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].text, L"COM2 can't be opened.");
    EXPECT_EQ(boxes[2].title, L"Ferrovane");
    EXPECT_EQ(boxes[2].owner, platform::ui::NoWindow);
    // rfind with position 0 checks that the text starts with this sentence, and the full text is
    // printed on failure.
    EXPECT_EQ(boxes[2].text.rfind(L"COM2: is /nonexistent/receiver on this computer, and there is no such device.", 0), 0u)
        << platform::toUtf8(boxes[2].text);
    // The front end is uninstalled and host services are installed again, so later tests do not
    // see this test's front end.
    platform::ui::installFrontEnd(nullptr);
    platform::installHostServices();
}
