// SPDX-License-Identifier: GPL-2.0-or-later
// The window front end itself, on a private X server: loops, timers, boxes from the window
// thread and from other threads, requests from other threads, real input through the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <memory>
#include <thread>

#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include "platform/MessageBox.h"
#include "platform/ui/WindowFrontEnd.h"
#include "platform/wx/DialogWindow.h"
#include "platform/wx/MessageBoxWindow.h"
#include "platform/wx/ProgramIcon.h"
#include "platform/wx/WxFrontEnd.h"
#include "tests/window/WindowTestDialog.h"
#include "tests/window/XvfbDisplay.h"

using namespace platform::ui;
using platform::wx::WxFrontEnd;
using namespace window_tests;

namespace {

// One X server and one front end for the whole program: the toolkit starts once per process.
std::unique_ptr<XvfbDisplay> display;
// Shared by every test. It stays null when setup failed, and then each test's SetUp fails with
// setupError as its message instead of running.
std::unique_ptr<FrontEnd> frontEndUnderTest;
// Holds the reason setup failed: the X server's own error, or the reason makeWindowFrontEnd writes
// when it gives no front end.
std::string setupError;

// A gtest global environment: SetUp runs once before the first test and TearDown once after the
// last, so the toolkit is started and stopped a single time for the whole program.
class WindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // GTK's settings stay in memory: there is no session bus for dconf here.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        // What the toolkit keeps (the file chooser's recent files) and the device's root folder
        // go to a temporary folder, not the user's home.
        std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / "window-frontend-tests";
        // Only the device's root folder is created here; the data and cache folders are just named
        // through the environment. All of these variables are set before the front end is made
        // below.
        std::filesystem::create_directories(home / "root");
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        ::setenv("DEVICE_ROOT", (home / "root").c_str(), 1);
        // The private X server comes first: without a display makeWindowFrontEnd gives no front
        // end.
        display = std::make_unique<XvfbDisplay>();
        // If the server did not start, its error becomes setupError and the front end stays null,
        // so each test fails in its SetUp with that message.
        if (!display->running()) {
            setupError = display->error();
            return;
        }
        // Static, so the program name and the argument array live for the rest of the program, not
        // only for this call.
        static char name[] = "window_frontend_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        // Returns null on failure and writes the reason into setupError.
        frontEndUnderTest = makeWindowFrontEnd(argc, argv, setupError);
        // The dialog layer's model hands its changes to the installed front end.
        installFrontEnd(frontEndUnderTest.get());
    }
    // The reverse of SetUp: the dialog layer lets go of the front end before the front end is
    // destroyed, and the front end goes before the X server it draws on.
    void TearDown() override {
        installFrontEnd(nullptr);
        frontEndUnderTest.reset();
        display.reset();
    }
};

// Registering from a namespace-scope initializer adds the environment before the tests run; gtest
// takes ownership of the object made with new.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

// Timer id of the watchdog, kept apart from the ids 1 to 3 and 77 that the tests use.
constexpr uint32_t Watchdog = 999;
// What runModal returns when the watchdog ended the run. No test expects it, so a test that checks
// run()'s result fails there as well.
constexpr int WatchdogResult = -99;

// Each test has at most one test dialog open at a time; handle_ tracks it, so TearDown can destroy
// it even when an assertion ended the test early.
class WxFrontEndTest : public ::testing::Test {
protected:
    // An assertion in SetUp marks the test failed and skips its body when there is no front end.
    void SetUp() override { ASSERT_NE(frontEndUnderTest, nullptr) << setupError; }
    void TearDown() override {
        // Tests that loop over cases destroy their dialogs themselves and set handle_ back to
        // NoWindow, so nothing is destroyed twice.
        if (handle_ != NoWindow && frontEndUnderTest) ui().destroyDialog(handle_);
    }

    FrontEnd& ui() { return *frontEndUnderTest; }
    // The toolkit-specific view, used to look at open boxes, choosers and windows. A dynamic_cast
    // to a reference throws std::bad_cast if the front end is of another kind.
    WxFrontEnd& wx() { return dynamic_cast<WxFrontEnd&>(*frontEndUnderTest); }
    // Dereferences what dialog(handle_) returns, so it is only usable while the current dialog
    // exists.
    platform::wx::DialogWindow& window() { return *wx().dialog(handle_); }

    // The test dialog, shown at (40, 40) in its template's size; start changes its controls'
    // states before the window is made.
    WindowHandle open(const std::function<void(DialogControls&)>& start = {}) {
        // A fresh model for each dialog. Replacing it destroys the previous case's model.
        model = std::make_unique<DialogControls>(testTemplate());
        // start changes the model before createDialog, so the window is built with those states,
        // e.g. Go already disabled.
        if (start) start(*model);
        handle_ = ui().createDialog(*model, events);
        // The handle exists only once createDialog returns, so the model and the event recorder
        // learn it afterwards.
        model->setHandle(handle_);
        events.model = model.get();
        // The false flag leaves the window off stay-on-top; compare the placement test, where true
        // sets wxSTAY_ON_TOP.
        ui().placeWindow(handle_, WindowPlacement{false, 40, 40, 252, 158});
        ui().showWindow(handle_, true);
        return handle_;
    }

    // Runs the modal loop; a watchdog answers stuck boxes and ends a stuck run, so a broken
    // front end fails the test instead of hanging it.
    int run(uint32_t watchdogMs = 15000) {
        // Wraps the test's own timer handler and forwards every id except the watchdog's to it.
        // Tests therefore set events.onTimer before calling run: a later assignment would replace
        // the wrapper and drop the watchdog.
        auto inner = events.onTimer;
        events.onTimer = [this, inner](uint32_t id) {
            if (id != Watchdog) {
                if (inner) inner(id);
                return;
            }
            ADD_FAILURE() << "watchdog: the test did not end by itself";
            // Nested loops are ended first (box, file chooser, choice), so that the dialog's own
            // loop can see the endModal that follows.
            if (auto* box = wx().frontBox()) box->answer();
            if (auto* chooser = wx().openFileDialog()) chooser->EndModal(wxID_CANCEL);
            if (auto* choice = wx().openChoiceDialog()) choice->EndModal(wxID_CANCEL);
            ui().endModal(handle_, WatchdogResult);
        };
        ui().setTimer(handle_, Watchdog, watchdogMs);
        // Returns the value the run was ended with through endModal.
        return ui().runModal(handle_);
    }

    // A real click (through the X server) at the centre of a control.
    static void click(wxWindow* control) {
        // The simulator sends real input through the X server. The pointer goes to the control's
        // screen position plus half its size: a control at (100, 80) sized 60 by 20 is clicked at
        // (130, 90).
        wxUIActionSimulator input;
        input.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
        input.MouseClick();
    }

    // Changes control index as the dialog layer does, which hands the change to the front end.
    void change(int index, const std::function<void(ControlState&)>& how) { model->change(index, how); }

    // Records the dialog layer's calls as lines of text in log and counts each timer id's ticks in
    // ticks. A test resets it by assigning a new one.
    RecordingEvents events;
    std::unique_ptr<DialogControls> model;
    WindowHandle handle_ = NoWindow;
};

TEST_F(WxFrontEndTest, WorkerBoxBlocksOnlyTheWorkerWhileTimersAndRequestsGoOn) {
    open();
    std::atomic<bool> workerAnswered{false};
    std::atomic<int> workerAnswer{0};
    std::thread worker;
    std::thread requester;
    std::atomic<bool> requesterDone{false};
    int ticksWithBoxOpen = 0;
    int requestsServed = 0;
    bool answeredBeforeOk = true;
    std::wstring boxTitle;
    std::wstring boxText;
    bool boxOwned = true;

    // Timer 1 ticks every 20 ms and drives the test: the first tick starts the worker, the ticks
    // with its box open are counted, and the run ends with 1 once the box is gone and the worker
    // has its answer.
    events.onTimer = [&](uint32_t id) {
        if (id != 1) return;
        // The thread object is joinable only after it was started, so only the first tick starts
        // the worker; that tick then returns.
        if (!worker.joinable()) {
            worker = std::thread([&] {
                workerAnswer = ui().messageBox(NoWindow, L"Read Failed!", L"Error", platform::MessageBoxType::Ok);
                workerAnswered = true;
            });
            return;
        }
        // No box is open both before the worker's box appears and after it is answered;
        // workerAnswered tells the two apart.
        if (wx().openBoxes() == 0) {
            if (workerAnswered) ui().endModal(handle_, 1);
            return;
        }
        ++ticksWithBoxOpen;
        if (ticksWithBoxOpen == 1) {
            // Another thread's synchronous requests, as the worker's progress bar calls are.
            requester = std::thread([&] {
                for (int step = 1; step <= 5; ++step) {
                    ui().runOnWindowThread([&, step] {
                        ++requestsServed;
                        change(5, [&](ControlState& s) { s.position = step * 20; });
                    });
                }
                requesterDone = true;
            });
        }
        // requesterDone makes sure all five requests have returned before the box is answered, so
        // requestsServed can be checked against 5.
        if (ticksWithBoxOpen >= 10 && requesterDone) {
            // Read just before the answer: the worker must still be blocked in messageBox at this
            // point.
            answeredBeforeOk = workerAnswered;
            auto* box = wx().frontBox();
            boxTitle = box->title();
            boxText = box->text();
            boxOwned = box->owned();
            // Presses the box's OK, which lets the worker's messageBox return IdOk.
            box->answer();
        }
    };
    ui().setTimer(handle_, 1, 20);
    EXPECT_EQ(run(), 1);
    worker.join();
    requester.join();

    EXPECT_GE(ticksWithBoxOpen, 10) << "the dialog's timer stopped while the worker's box was open";
    EXPECT_EQ(requestsServed, 5);
    EXPECT_FALSE(answeredBeforeOk) << "the worker went on before its box was answered";
    EXPECT_EQ(workerAnswer, platform::IdOk);
    EXPECT_EQ(boxTitle, L"Error");
    EXPECT_EQ(boxText, L"Read Failed!");
    // The worker gave NoWindow as the owner, so its box belongs to no window.
    EXPECT_FALSE(boxOwned);
    auto* gauge = dynamic_cast<wxGauge*>(window().controlWindow(TestIds::Progress));
    ASSERT_NE(gauge, nullptr);
    // Progress is the control the requester changed as index 5.
    EXPECT_EQ(gauge->GetValue(), 100);
}

TEST_F(WxFrontEndTest, OwnedBoxRunsANestedLoopThatServesTimersRequestsAndCloseRequests) {
    open();
    std::thread worker;
    std::atomic<int> requestsServed{0};
    std::atomic<bool> workerDone{false};
    int ticksWithBoxOpen = 0;
    bool ownedBox = false;
    size_t logWhenAnswered = 0;
    int answer = 0;

    events.onTimer = [&](uint32_t id) {
        // Timer 2 fires once, after 50 ms. Its handler blocks in messageBox with the dialog as
        // owner, so the timer 1 ticks that follow arrive through the box's nested loop.
        if (id == 2) {
            // A handler that shows an owned box and goes on only when it is answered.
            ui().killTimer(handle_, 2);
            answer = ui().messageBox(handle_, L"Owned text", L"Owned", platform::MessageBoxType::Ok);
            events.log.push_back("box returned");
            ui().endModal(handle_, 3);
            return;
        }
        // Ticks are counted only while the box is open.
        if (id != 1 || wx().openBoxes() == 0) return;
        ++ticksWithBoxOpen;
        if (ticksWithBoxOpen == 1) {
            // The owner takes no input while its box is open.
            click(window().controlWindow(TestIds::Go));
            worker = std::thread([&] {
                for (int i = 0; i < 3; ++i) ui().runOnWindowThread([&] { ++requestsServed; });
                // Posted from another thread while the box is open. Its "close" must appear in the
                // log before the box is answered.
                ui().postCloseRequest(handle_);
                workerDone = true;
            });
        }
        bool closeSeen = std::find(events.log.begin(), events.log.end(), "close") != events.log.end();
        // The box is answered only after 15 ticks, the worker's end and the close request.
        // logWhenAnswered then records the log's size, which must be 1: the "close" alone.
        if (ticksWithBoxOpen >= 15 && workerDone && closeSeen && wx().frontBox() != nullptr) {
            ownedBox = wx().frontBox()->owned();
            logWhenAnswered = events.log.size();
            wx().frontBox()->answer();
        }
    };
    ui().setTimer(handle_, 1, 20);
    ui().setTimer(handle_, 2, 50);
    // 3 is what timer 2's handler ends the run with after its box returned.
    EXPECT_EQ(run(), 3);
    worker.join();

    EXPECT_GE(ticksWithBoxOpen, 15);
    EXPECT_EQ(requestsServed, 3);
    EXPECT_TRUE(ownedBox);
    EXPECT_EQ(answer, platform::IdOk);
    // The posted close request arrived inside the box's loop, the click on the owner never did.
    EXPECT_EQ(events.log, (std::vector<std::string>{"close", "box returned"}));
    EXPECT_EQ(logWhenAnswered, 1u);
}

TEST_F(WxFrontEndTest, EndingTheDialogDuringABoxWaitsForTheBox) {
    open();
    int ticksWithBoxOpen = 0;
    // Timer 2 opens an owned box after 30 ms and waits in it. Timer 1 ticks every 20 ms and counts
    // the ticks while the box is open: on the 2nd it asks the dialog to end, on the 10th it
    // answers the box.
    events.onTimer = [&](uint32_t id) {
        if (id == 2) {
            ui().killTimer(handle_, 2);
            ui().messageBox(handle_, L"Still open", L"Box", platform::MessageBoxType::Ok);
            events.log.push_back("box returned");
            return;
        }
        if (wx().openBoxes() == 0) return;
        ++ticksWithBoxOpen;
        if (ticksWithBoxOpen == 2) {
            // The end is asked while the box's nested loop runs. The run must not return before
            // the box does; the log's order shows this.
            ui().endModal(handle_, 5);
            events.log.push_back("end asked");
        }
        if (ticksWithBoxOpen == 10) {
            events.log.push_back("answering");
            wx().frontBox()->answer();
        }
    };
    ui().setTimer(handle_, 1, 20);
    ui().setTimer(handle_, 2, 30);
    // 5 rather than the watchdog's result shows that the end asked during the box was kept and
    // acted on once the box had closed.
    EXPECT_EQ(run(), 5);
    EXPECT_EQ(events.log, (std::vector<std::string>{"end asked", "answering", "box returned"}));
    // Exactly 10: ticks are not counted once the box is gone, and the box went on serving ticks
    // after the end was asked.
    EXPECT_EQ(ticksWithBoxOpen, 10);
}

TEST_F(WxFrontEndTest, KilledTimerStopsAndReplacedTimerCountsAfresh) {
    open();
    events.onTimer = [&](uint32_t id) {
        // The kill happens on timer 1's third tick, and ticks[1] must stay at 3 afterwards, so a
        // killed timer delivers no further tick.
        if (id == 1 && events.ticks[1] == 3) ui().killTimer(handle_, 1);
        // Timer 3 ends the run after 500 ms. By then the replaced 25 ms timer 2 has had many more
        // than 5 ticks; a minute-long timer would have had none.
        if (id == 3) ui().endModal(handle_, 0);
    };
    ui().setTimer(handle_, 1, 10);
    ui().setTimer(handle_, 2, 60000);
    // Same id: the minute-long timer is replaced, not run alongside.
    ui().setTimer(handle_, 2, 25);  // replaces the minute-long one
    ui().setTimer(handle_, 3, 500);
    ui().killTimer(handle_, 77);    // never started: nothing happens
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(events.ticks[1], 3);
    EXPECT_GE(events.ticks[2], 5);
    EXPECT_EQ(events.ticks[3], 1);
}

// One scripted input: act runs 300 ms after the dialog opens, the optional then runs 400 ms later,
// and expected is the log that must result.
struct InputCase {
    const char* name;
    std::function<void(platform::wx::DialogWindow&)> act;
    std::vector<std::string> expected;
    std::function<void(platform::wx::DialogWindow&)> then = nullptr;  // 400 ms later
};

TEST_F(WxFrontEndTest, UserInputThroughTheServerReachesTheDialogLayer) {
    // Builds an act that presses one key with the given modifiers.
    auto key = [](int code, int modifiers) {
        return [code, modifiers](platform::wx::DialogWindow& dialog) {
            // The keyboard goes where the pointer is: no window manager hands out the focus.
            wxUIActionSimulator input;
            // (6, 6) from the window's top-left corner lies inside the window, so the pointer, and
            // with it the keyboard, is on the dialog.
            input.MouseMove(dialog.GetScreenRect().GetPosition() + wxPoint(6, 6));
            input.Char(code, modifiers);
        };
    };
    // Go is the dialog's default button and Other starts disabled, so the click on Other must
    // leave the log empty.
    const std::vector<InputCase> cases = {
        {"click on the default button", [](auto& d) { click(d.controlWindow(TestIds::Go)); }, {"button 1003"}},
        {"click on a disabled button", [](auto& d) { click(d.controlWindow(TestIds::Other)); }, {}},
        {"Enter presses the default button", key(WXK_RETURN, wxMOD_NONE), {"button 1003"}},
        {"Ctrl+Enter is the caption's OK", key(WXK_RETURN, wxMOD_CONTROL), {"ok"}},
        {"Escape is the Cancel command", key(WXK_ESCAPE, wxMOD_NONE), {"cancel"}},
        {"the close box asks to close", [](auto& d) { d.Close(); }, {"close"}},
        {"the context menu's OK",
         [](auto& d) {
             // A right click inside the dialog opens its context menu; the then step picks an
             // entry with Down and Return, and the expected log holds "ok".
             wxUIActionSimulator input;
             input.MouseMove(d.GetScreenRect().GetPosition() + wxPoint(20, 100));
             input.MouseClick(wxMOUSE_BTN_RIGHT);
         },
         {"ok"},
         [](auto&) {
             wxUIActionSimulator input;
             input.Char(WXK_DOWN);
             input.Char(WXK_RETURN);
         }},
        {"typing in the edit box",
         [](auto& d) {
             // The click puts the focus in the edit box. Typing two characters gives two edit
             // events, each with the text so far: "a", then "ab".
             click(d.controlWindow(TestIds::Edit));
             wxUIActionSimulator().Text("ab");
         },
         {"edit 2 a -1", "edit 2 ab -1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new recorder and a new dialog, so logs and tick counts from the
        // previous case do not carry over.
        events = RecordingEvents{};
        open();
        // Set before run, so run's watchdog wrapper forwards to it.
        events.onTimer = [&](uint32_t id) {
            if (id == 1) {
                ui().killTimer(handle_, 1);
                c.act(window());
            }
            if (id == 3) {
                ui().killTimer(handle_, 3);
                if (c.then) c.then(window());
            }
            // Done once the expected events are in (a busy machine may take a while), and not
            // before a second has passed, so an unexpected extra event has time to show.
            if (id == 2) {
                // Timer 2 ticks every 100 ms. The run ends once at least 10 ticks (a second) have
                // passed and the log holds as many lines as expected, or after 60 ticks whatever
                // the log holds. With an empty expected log the end comes at tick 10, about 700 ms
                // after the input.
                int waited = events.ticks[2];
                if ((waited >= 10 && events.log.size() >= c.expected.size()) || waited >= 60) {
                    ui().endModal(handle_, 0);
                }
            }
        };
        ui().setTimer(handle_, 1, 300);
        ui().setTimer(handle_, 3, 700);
        ui().setTimer(handle_, 2, 100);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(events.log, c.expected);
        // Destroyed here and handle_ cleared, so the next case's open and the fixture's TearDown
        // do not destroy it again.
        ui().destroyDialog(handle_);
        handle_ = NoWindow;
    }
}

TEST_F(WxFrontEndTest, DefaultButtonThatIsDisabledTakesNoEnter) {
    open([](DialogControls& start) {
        // Index 3 is Go, the default button, so Return at 300 ms must produce nothing before the
        // run ends at one second.
        start.change(3, [](ControlState& s) { s.enabled = false; });  // Go, the default button
    });
    events.onTimer = [&](uint32_t id) {
        if (id == 1) {
            ui().killTimer(handle_, 1);
            wxUIActionSimulator input;
            input.MouseMove(window().GetScreenRect().GetPosition() + wxPoint(6, 6));
            input.Char(WXK_RETURN);
        }
        if (id == 2) ui().endModal(handle_, 0);
    };
    ui().setTimer(handle_, 1, 300);
    ui().setTimer(handle_, 2, 1000);
    run();
    EXPECT_TRUE(events.log.empty()) << events.log.front();
}

TEST_F(WxFrontEndTest, DisablingTheFocusedButtonKeepsEscapeAndCtrlEnterWorking) {
    // As in the update tool: the focused default button is the one control that takes the
    // focus, and its own handler disables it.
    open([](DialogControls& start) {
        // With the edit box disabled, Go is the one control that can hold the focus.
        start.change(2, [](ControlState& s) { s.enabled = false; });  // the edit box
    });
    auto key = [this](int code, int modifiers) {
        wxUIActionSimulator input;
        input.MouseMove(window().GetScreenRect().GetPosition() + wxPoint(6, 6));
        input.Char(code, modifiers);
    };
    events.onTimer = [&](uint32_t id) {
        if (id == 1) {
            ui().killTimer(handle_, 1);
            // Go gets the focus at 300 ms; at 600 ms it is disabled while focused, and the two
            // keys must still reach the dialog.
            window().controlWindow(TestIds::Go)->SetFocus();
        }
        if (id == 2) {
            ui().killTimer(handle_, 2);
            change(3, [](ControlState& s) { s.enabled = false; });
            key(WXK_ESCAPE, wxMOD_NONE);
            key(WXK_RETURN, wxMOD_CONTROL);
        }
        if (id == 3) ui().endModal(handle_, 0);
    };
    ui().setTimer(handle_, 1, 300);
    ui().setTimer(handle_, 2, 600);
    ui().setTimer(handle_, 3, 1600);
    run();
    // Escape gives "cancel" and Ctrl+Enter gives "ok", in the order they were pressed.
    EXPECT_EQ(events.log, (std::vector<std::string>{"cancel", "ok"}));
}

TEST_F(WxFrontEndTest, ControlsMirrorTheStatesTheDialogLayerHandsOver) {
    open();
    auto& dialog = window();
    auto* combo = dynamic_cast<wxComboBox*>(dialog.controlWindow(TestIds::Combo));
    auto* gauge = dynamic_cast<wxGauge*>(dialog.controlWindow(TestIds::Progress));
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(gauge, nullptr);
    // The template starts Combo hidden and disabled, and Other shown but disabled.
    EXPECT_FALSE(combo->IsShown());
    EXPECT_FALSE(combo->IsEnabled());
    EXPECT_FALSE(dialog.controlWindow(TestIds::Other)->IsEnabled());
    EXPECT_TRUE(dialog.controlWindow(TestIds::Other)->IsShown());

    // GetLabelText strips mnemonic marks, so getting "&" back, for the status text and the button
    // alike, shows the text reached the control as plain characters.
    change(1, [](ControlState& s) { s.text = L"Check&Repair fail."; });  // "&" is a character, not a mnemonic mark
    change(3, [](ControlState& s) {
        s.text = L"&Go";
        s.visible = false;
    });
    // Index 5 is the progress gauge; its range comes from upper, here 40, and its value from
    // position.
    change(5, [](ControlState& s) {
        s.lower = 0;
        s.upper = 40;
        s.position = 10;
    });
    // Index 6 is the combo box: items, the selected index and the edit text are all handed over.
    change(6, [](ControlState& s) {
        s.items = {L"COM1", L"COM2"};
        s.selected = 1;
        s.text = L"COM2";
    });

    EXPECT_EQ(static_cast<wxControl*>(dialog.controlWindow(TestIds::Status))->GetLabelText(), "Check&Repair fail.");
    EXPECT_EQ(static_cast<wxControl*>(dialog.controlWindow(TestIds::Go))->GetLabelText(), "&Go");
    EXPECT_FALSE(dialog.controlWindow(TestIds::Go)->IsShown());
    EXPECT_EQ(gauge->GetRange(), 40);
    EXPECT_EQ(gauge->GetValue(), 10);
    ASSERT_EQ(combo->GetCount(), 2u);
    EXPECT_EQ(combo->GetString(0), "COM1");
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_EQ(combo->GetValue(), "COM2");
    // The layer's own changes are not reported back to it as the user's edits.
    EXPECT_TRUE(events.log.empty());
}

TEST_F(WxFrontEndTest, RepaintNowShowsTheNewTextBeforeAHandlerBlocks) {
    open();
    std::string before = ::testing::TempDir() + "status-before.png";
    std::string during = ::testing::TempDir() + "status-during.png";
    bool capturedBefore = false;
    bool capturedDuring = false;
    events.onTimer = [&](uint32_t id) {
        // The status control's area in screen coordinates is taken on each tick, so both captures
        // cover the same pixels.
        wxRect status = window().controlWindow(TestIds::Status)->GetScreenRect();
        ScreenRect area{status.x, status.y, status.width, status.height};
        if (id == 1) {
            ui().killTimer(handle_, 1);
            // The picture before the change, taken at 300 ms.
            capturedBefore = display->capture(before, area);
            return;
        }
        if (id != 2) return;
        ui().killTimer(handle_, 2);
        change(1, [](ControlState& s) { s.text = L"Copying files, please wait."; });
        ui().repaintNow(handle_);
        // The handler now holds the window thread, as the installer's copying does.
        std::thread shot([&] { capturedDuring = display->capture(during, area); });
        shot.join();
        ui().endModal(handle_, 0);
    };
    ui().setTimer(handle_, 1, 300);
    ui().setTimer(handle_, 2, 600);
    run();
    ASSERT_TRUE(capturedBefore && capturedDuring);
    // More than 50 differing pixels means the new text was on screen in the second capture.
    EXPECT_GT(differingPixels(before, during), 50) << "the new text was not painted before the handler blocked";
}

TEST_F(WxFrontEndTest, FileOpenDialogReturnsTheChosenPathOrNothing) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(::testing::TempDir()) / "file-dialog";
    fs::create_directories(folder);
    fs::path chosen = folder / "dlgsp2.bin";
    // A real file, so that typing its full path and pressing Return gives a path the chooser
    // accepts.
    std::ofstream(chosen) << "loader";
    FileOpenRequest request;
    request.title = L"Specify a Boot Loader File";
    request.initialName = L"\\My Document";
    request.filters = {{L"Binary Files (*.bin)", L"*.bin"}, {L"All Files (*.*)", L"*.*"}};

    struct Case {
        const char* name;
        std::string typed;  // a path typed into the chooser, or empty for Escape
        std::optional<std::wstring> expected;
    };
    const Case cases[] = {
        {"a typed path", chosen.string(), chosen.wstring()},
        {"Escape", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events = RecordingEvents{};
        open();
        // Starts at a value neither case expects, so a result that never changed fails against
        // both.
        std::optional<std::wstring> result = L"not called";
        int ticksInChooser = 0;
        events.onTimer = [&](uint32_t id) {
            if (id == 1) {
                ui().killTimer(handle_, 1);
                // Blocks in the chooser's own loop; timer 2 keeps ticking there every 100 ms and
                // does the typing.
                result = ui().fileOpenDialog(handle_, request);
                ui().endModal(handle_, 0);
                return;
            }
            wxDialog* chooser = wx().openFileDialog();
            // Ticks before the chooser opens, or after it is gone, are ignored.
            if (chooser == nullptr) return;
            // The chooser's loop serves the dialog's timers: the test types from one of them.
            ++ticksInChooser;
            wxUIActionSimulator input;
            // On the 5th tick in the chooser (about half a second) the pointer moves into it, so
            // the keyboard goes there, and the path is typed or Escape is pressed.
            if (ticksInChooser == 5) {
                input.MouseMove(chooser->GetScreenRect().GetPosition() + wxPoint(20, 20));
                if (c.typed.empty()) {
                    input.Char(WXK_ESCAPE);
                } else {
                    input.Text(c.typed.c_str());
                }
            }
            // After the chooser's completion has caught up with the typing.
            if (ticksInChooser == 10 && !c.typed.empty()) input.Char(WXK_RETURN);
        };
        ui().setTimer(handle_, 1, 100);
        ui().setTimer(handle_, 2, 100);
        run();
        EXPECT_GE(ticksInChooser, 5);
        EXPECT_EQ(result, c.expected);
        ui().destroyDialog(handle_);
        handle_ = NoWindow;
    }
}

TEST_F(WxFrontEndTest, ChoiceReturnsThePickedItemOrNothing) {
    const ChoiceRequest request{L"Ferrovane", L"Which one is the receiver to update?",
                                {L"/dev/ttyUSB0: NMEA at 4800 baud", L"/dev/ttyUSB1: NMEA at 4800 baud"}};
    struct Case {
        const char* name;
        bool clickSecond;       // a click on the second item first
        std::vector<int> keys;  // then typed, in order
        std::optional<size_t> expected;
    };
    const Case cases[] = {
        {"the second item clicked, then Return", true, {WXK_RETURN}, 1},
        {"Return takes the first item, selected to start with", false, {WXK_RETURN}, 0},
        {"Escape", true, {WXK_ESCAPE}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events = RecordingEvents{};
        open();
        // 99 is a value neither case expects, so a choice that never returned fails every case.
        std::optional<size_t> result = 99;
        int ticksInChoice = 0;
        events.onTimer = [&](uint32_t id) {
            if (id == 1) {
                ui().killTimer(handle_, 1);
                result = ui().choiceDialog(handle_, request);
                ui().endModal(handle_, 0);
                return;
            }
            wxDialog* choice = wx().openChoiceDialog();
            if (choice == nullptr) return;
            // The choice's loop serves the dialog's timers: the test clicks and types from them.
            ++ticksInChoice;
            wxUIActionSimulator input;
            if (ticksInChoice == 5 && c.clickSecond) {
                wxListBox* list = nullptr;
                // Looks for the list box among the choice's children; if there were more than one,
                // the last one found is used.
                for (wxWindow* child : choice->GetChildren())
                    if (auto* found = dynamic_cast<wxListBox*>(child)) list = found;
                ASSERT_NE(list, nullptr);
                // Where the theme draws the second item.
                int y = 0;
                while (y < list->GetClientSize().GetHeight() && list->HitTest(wxPoint(10, y)) != 1) ++y;
                ASSERT_EQ(list->HitTest(wxPoint(10, y + 2)), 1);
                input.MouseMove(list->ClientToScreen(wxPoint(10, y + 2)));
                input.MouseClick();
            }
            // The keys go on the 10th tick, half a second after any click on the 5th.
            if (ticksInChoice == 10)
                for (int key : c.keys) input.Char(key);
        };
        ui().setTimer(handle_, 1, 100);
        ui().setTimer(handle_, 2, 100);
        run();
        EXPECT_GE(ticksInChoice, 10);
        EXPECT_EQ(result, c.expected);
        ui().destroyDialog(handle_);
        handle_ = NoWindow;
    }
}

TEST_F(WxFrontEndTest, PlacementCentringTopMostAndIcons) {
    open();
    // true makes the window stay on top; the other four numbers are its position and size on
    // screen.
    ui().placeWindow(handle_, WindowPlacement{true, 10, 10, 297, 202});
    auto& dialog = window();
    EXPECT_EQ(dialog.GetScreenRect(), wxRect(10, 10, 297, 202));
    EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
    ui().centreWindow(handle_);
    // The window is centred on the X server's screen by integer division: were the width 1024, x
    // would be (1024 - 297) / 2 = 363, the half pixel dropped.
    EXPECT_EQ(dialog.GetScreenRect(),
              wxRect((XvfbDisplay::Width - 297) / 2, (XvfbDisplay::Height - 202) / 2, 297, 202));
    // Every control lies inside the client area, whatever size the window was given.
    wxRect client(wxPoint(0, 0), dialog.GetClientSize());
    for (const auto& control : testTemplate().controls) {
        // Controls without an id are skipped: controlWindow looks controls up by id.
        if (control.id == NoControlId) continue;
        EXPECT_TRUE(client.Contains(dialog.controlWindow(control.id)->GetRect())) << control.id;
    }
    // The two calls differ only in their flag, and the window ends up with two icons, one of them
    // 16 by 16.
    ui().setIcon(handle_, 128, true);
    ui().setIcon(handle_, 128, false);
    wxIconBundle icons = dialog.GetIcons();
    EXPECT_EQ(icons.GetIconCount(), 2u);
    EXPECT_TRUE(icons.GetIcon(wxSize(16, 16)).IsOk());
    ui().showWindow(handle_, false);
    EXPECT_FALSE(dialog.IsShown());
}

TEST_F(WxFrontEndTest, PackagedIconsAreTheProgramIconDrawnInCode) {
    // The package's PNGs were written by write-program-icons; redraw and compare every pixel.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // PROGRAM_ICON_SIZES and PACKAGING_ICONS_DIR come from the build as preprocessor macros.
    for (int size : {PROGRAM_ICON_SIZES}) {
        SCOPED_TRACE(size);
        const std::string path = std::string(PACKAGING_ICONS_DIR) + "/" + std::to_string(size) + ".png";
        wxImage packaged;
        ASSERT_TRUE(packaged.LoadFile(path, wxBITMAP_TYPE_PNG)) << path;
        const wxImage drawn = platform::wx::ProgramIcon::image(size);
        ASSERT_EQ(packaged.GetSize(), wxSize(size, size));
        ASSERT_TRUE(packaged.HasAlpha());
        int differing = 0, opaque = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                opaque += drawn.GetAlpha(x, y) == 255;
                // A pixel differs if its alpha differs, or if the drawn pixel is not fully
                // transparent and any colour channel differs; colour under full transparency is
                // not compared.
                differing += packaged.GetAlpha(x, y) != drawn.GetAlpha(x, y) ||
                             (drawn.GetAlpha(x, y) != 0 &&
                              (packaged.GetRed(x, y) != drawn.GetRed(x, y) ||
                               packaged.GetGreen(x, y) != drawn.GetGreen(x, y) ||
                               packaged.GetBlue(x, y) != drawn.GetBlue(x, y)));
            }
        }
        EXPECT_EQ(differing, 0) << path << ": rewrite with write-program-icons (see packaging/icons)";
        // A picture, not an empty square: the globe covers about half of it.
        EXPECT_GT(opaque, size * size / 3);
        // (0, size - 1) is the bottom-left corner.
        EXPECT_EQ(drawn.GetAlpha(0, size - 1), 0) << "the corner outside the globe is transparent";
    }
}

}  // namespace
