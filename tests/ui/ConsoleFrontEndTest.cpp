// SPDX-License-Identifier: GPL-2.0-or-later
// The console front end in this process: a small dialog on the window thread (the test's),
// and a script on another thread that reads the printed lines and types the input lines.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "platform/console/ConsoleCommand.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "platform/ui/CDialog.h"
#include "platform/Services.h"
#include "platform/ui/CProgressCtrl.h"
#include "platform/ui/CWinApp.h"
#include "tests/support/LineReader.h"

using namespace platform::ui;
using platform::console::ConsoleCommand;
using platform::console::ConsoleFrontEnd;
using testing_support::LineReader;
using namespace std::chrono_literals;

namespace {

// Control ids of the test dialog: Go is shown and enabled, Hidden is enabled but not shown, Off is
// shown but disabled, and there is a label and a bar. The ERROR lines in the first test show these
// ids.
constexpr int GoButton = 10;
constexpr int HiddenButton = 11;
constexpr int OffButton = 12;
constexpr int Label = 30;
constexpr int Bar = 40;
constexpr uint32_t TickTimer = 5;

// The static local is built on the first call only, so every dialog and the ConsoleLines cases
// share one template and can refer to its controls by position.
const DialogTemplate& consoleTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = 9;
        // The quotes in the caption test escaping: the DIALOG line prints them as \".
        d.caption = L"Console \"test\"";
        d.styles = DialogStyle::Visible;
        // In each entry the sixth field is visibility and the seventh is enablement, as "button 11
        // is hidden" and "button 12 is disabled" show.
        d.controls = {
            {GoButton, ControlKind::PushButton, L"&Go on", {}, 0, true, true},
            {HiddenButton, ControlKind::PushButton, L"Hidden", {}, 0, false, true},
            {OffButton, ControlKind::PushButton, L"Off", {}, 0, true, false},
            {Label, ControlKind::Static, L"", {}, 0, true, true},
            {Bar, ControlKind::ProgressBar, L"", {}, 0, true, true},
        };
        return d;
    }();
    return t;
}

// Go starts a worker that shows a box of its own and then moves the progress bar; while that
// box is open, the window thread's timer writes the label.
class ConsoleDialog : public CDialog {
public:
    // Go's handler is registered once here, and onGo's flags decide what each press does.
    ConsoleDialog() : CDialog(consoleTemplate()) {
        OnButton(GoButton, [this] { onGo(); });
    }
    // The worker is joined before the dialog goes away; destroying a std::thread that is still
    // joinable would end the program.
    ~ConsoleDialog() override {
        if (worker.joinable()) worker.join();
    }
    // Ticks count only while the worker's box is open. After the third tick the timer is killed,
    // so "tick 3" is the last label text.
    void OnTimerTick(uint32_t timerId) override {
        if (timerId != TickTimer || !workerBoxOpen) return;
        GetDlgItem(Label)->SetWindowText(L"tick " + std::to_wstring(++ticks));
        if (ticks == 3) KillTimer(TickTimer);
    }
    // Every request is counted, but the first refuseCloses of them return without calling the
    // base, so the dialog stays open.
    void OnCloseRequest() override {
        ++closeRequests;
        if (closeRequests <= refuseCloses) return;
        CDialog::OnCloseRequest();
    }
    // Three one-shot modes, tried in order: a choice when askFirst is set, a box owned by the
    // dialog when ownedBoxFirst is set, and otherwise the timer with the worker's own box. The
    // first two clear their flag when used.
    void onGo() {
        if (askFirst) {
            askFirst = false;
            // Stores the zero-based index chosen, or nullopt on cancel: "choose 2" stores 1.
            answers.push_back(platform::choices().choose(L"Ports", L"Which \"one\"?", {L"/dev/ttyUSB0", L"/dev/ttyACM0"}));
            return;
        }
        if (ownedBoxFirst) {
            ownedBoxFirst = false;
            // The worker starts before the box opens, so what it asks of the front end arrives
            // while the box's loop is running.
            worker = std::thread([this] {
                // As the signal thread asks: served by the box's loop, before the progress.
                if (endRequestInTheBox) PostEndRequest(platform::ui::frontEnd());
                bar()->SetPos(50);
            });
            ::MessageBox(this, L"owned", L"Window");
            return;
        }
        SetTimer(TickTimer, 10);
        worker = std::thread([this] {
            // The flag is set before the box opens, so the timer writes the label only while the
            // worker is blocked in it.
            workerBoxOpen = true;
            ::MessageBox(nullptr, L"from worker", L"Worker", platform::MessageBoxType::IconStop);
            workerBoxOpen = false;
            // The bar moves only after the box is answered, so "PROGRESS 40 10" tells the script
            // that its ok was taken.
            bar()->SetPos(10);
        });
    }
    // dynamic_cast gives null if the control with this id is not a progress bar.
    CProgressCtrl* bar() { return dynamic_cast<CProgressCtrl*>(GetDlgItem(Bar)); }

    std::thread worker;
    // The worker writes it and the window thread's timer reads it, hence the atomic.
    std::atomic<bool> workerBoxOpen{false};
    int ticks = 0;
    int closeRequests = 0;
    int refuseCloses = 0;
    bool ownedBoxFirst = false;
    bool endRequestInTheBox = false;
    // The script thread sets it again while the window thread reads it in onGo.
    std::atomic<bool> askFirst{false};
    std::vector<std::optional<size_t>> answers;
};

// For a dialog that no loop runs: nothing reaches it.
class IgnoredEvents : public DialogEvents {
public:
    PressOutcome buttonPressed(int) override { return PressOutcome::Taken; }
    void okCommand() override {}
    void cancelCommand() override {}
    void closeRequest() override {}
    void timerFired(uint32_t) override {}
    void textEdited(int, const std::wstring&, int) override {}
};

// Runs dialog on the console front end with script acting on its output and input.
class ConsoleRun : public ::testing::Test {
protected:
    // input carries typed lines from the script to the front end. output carries printed lines
    // from the front end, through out, to the LineReader.
    void SetUp() override {
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        // From here on, out owns output[1] and closes it in run, which is why TearDown does not
        // close it.
        out = ::fdopen(output[1], "w");
        ASSERT_NE(out, nullptr);
    }
    void TearDown() override {
        // input[1] may already be closed by endInput, in which case it is -1.
        if (input[1] >= 0) ::close(input[1]);
        ::close(input[0]);
        ::close(output[0]);
    }
    void type(const std::string& line) {
        std::string text = line + "\n";
        // The whole line must go out in one write, newline included.
        ASSERT_EQ(::write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void endInput() {
        // Closing the write end gives the front end end-of-file; setting it to -1 keeps it from
        // being closed a second time.
        if (input[1] >= 0) ::close(input[1]);
        input[1] = -1;
    }
    // Installs the front end, runs the script on its own thread, and runs the modal loop on this
    // one. It then uninstalls the front end, closes out so the reader reaches the end of the
    // output, and joins the script.
    int run(ConsoleDialog& dialog, const std::function<void(LineReader&)>& script) {
        LineReader reader(output[0]);
        int result = -1;
        {
            ConsoleFrontEnd console(input[0], out);
            installFrontEnd(&console);
            // A script that stops early ends the input, so the dialog still ends.
            std::thread scripted([&] {
                script(reader);
                endInput();
            });
            result = dialog.DoModal();
            installFrontEnd(nullptr);
            // out holds the only write end of the output pipe, so closing it ends what the reader
            // can receive.
            std::fclose(out);
            scripted.join();
        }
        // Waits up to 2 s for the remaining lines and then keeps all of them as the transcript.
        reader.drain(2s);
        transcript = reader.transcript();
        return result;
    }

    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    std::FILE* out = nullptr;
    std::vector<std::string> transcript;
};

}  // namespace

TEST_F(ConsoleRun, PressesOnlyWhatAWindowWouldLetThroughAndSaysWhyNot) {
    ConsoleDialog dialog;
    int result = run(dialog, [&](LineReader& lines) {
        ASSERT_TRUE(lines.waitFor("WINDOW", 5s));
        // Each of these lines is refused with an ERROR, except the empty line and the comment,
        // which print nothing.
        for (const char* line : {"press Hidden", "press 12", "press Nothing", "press 30", "wiggle", "ok",
                                 "command maybe", "file /tmp/x", "choose 1", "cancel", "", "# a comment"}) {
            type(line);
        }
        // "command ok" ends the dialog with IdOk, which prints "END 1".
        type("command ok");
    });
    EXPECT_EQ(result, IdOk);
    std::vector<std::string> expected = {
        "DIALOG 9 \"Console \\\"test\\\"\"",
        "WINDOW 9 1",
        "ERROR \"press Hidden: button 11 is hidden\"",
        "ERROR \"press 12: button 12 is disabled\"",
        "ERROR \"press Nothing: the dialog has no such button\"",
        "ERROR \"press 30: the dialog has no such button\"",
        "ERROR \"unknown input \\\"wiggle\\\"; the inputs are: ok | press <id or caption> | command ok | "
        "command cancel | close | file <path> | choose <number> | cancel\"",
        "ERROR \"ok: no message box is open\"",
        "ERROR \"command must be followed by ok or cancel\"",
        "ERROR \"file /tmp/x: no file dialog is open\"",
        "ERROR \"choose 1: no choice is open\"",
        "ERROR \"cancel: no file dialog or choice is open\"",
        "END 1",
    };
    EXPECT_EQ(transcript, expected);
}

TEST_F(ConsoleRun, WorkerBoxBlocksOnlyTheWorkerWhileTimersRun) {
    ConsoleDialog dialog;
    int result = run(dialog, [&](LineReader& lines) {
        ASSERT_TRUE(lines.waitFor("WINDOW", 5s));
        // This matches the caption "&Go on", so the match ignores case and the '&'.
        type("press go ON");
        auto box = lines.waitFor("BOX \"Worker\"", 5s);
        ASSERT_TRUE(box);
        // The icon tells a failure from a notice.
        EXPECT_EQ(*box, "BOX \"Worker\" \"from worker\" stop");
        // The window thread's timer goes on while the worker waits for its box.
        ASSERT_TRUE(lines.waitFor("TEXT 30 \"tick 3\"", 5s));
        type("ok");
        ASSERT_TRUE(lines.waitFor("PROGRESS 40 10", 5s));
        // A close that the dialog accepts ends it with IdCancel, which prints "END 2".
        type("close");
    });
    EXPECT_EQ(result, IdCancel);
    ASSERT_FALSE(transcript.empty());
    EXPECT_EQ(transcript.back(), "END 2");
}

// A script answers a box as soon as its line is out; the worker's box must be open by then.
TEST_F(ConsoleRun, AWorkerBoxTakesTheOkTypedTheMomentItsLineIsOut) {
    // The output passes through here: while the BOX line is being written, the script types
    // "ok", and the window thread is given time to take it before the line is done.
    struct Tap {
        // Shared by the cookie's write function, on the writing thread, and by the script.
        std::FILE* plain = nullptr;
        std::mutex mutex;
        std::condition_variable changed;
        bool boxLineGoingOut = false;
        bool okTyped = false;
    } tap;
    tap.plain = out;
    cookie_io_functions_t io{};
    // When a write carries the worker's BOX line, it signals the script, waits up to 5 s for the
    // typed ok, and then holds the line back 300 ms. The ok is therefore in the input before the
    // reader can see the BOX line.
    io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        auto* t = static_cast<Tap*>(cookie);
        if (std::string_view(data, size).find("BOX \"Worker\"") != std::string_view::npos) {
            std::unique_lock lock(t->mutex);
            t->boxLineGoingOut = true;
            t->changed.notify_all();
            t->changed.wait_for(lock, 5s, [t] { return t->okTyped; });
            lock.unlock();
            std::this_thread::sleep_for(300ms);
        }
        std::fwrite(data, 1, size, t->plain);
        std::fflush(t->plain);
        return static_cast<ssize_t>(size);
    };
    // Closing the tapped stream closes the plain stream beneath it, so run's fclose still ends the
    // output pipe.
    io.close = [](void* cookie) { return std::fclose(static_cast<Tap*>(cookie)->plain); };
    // out is replaced before run, so the front end prints through the tap.
    out = ::fopencookie(&tap, "w", io);
    ASSERT_NE(out, nullptr);

    ConsoleDialog dialog;
    int result = run(dialog, [&](LineReader& lines) {
        ASSERT_TRUE(lines.waitFor("WINDOW", 5s));
        type("press Go on");
        {
            std::unique_lock lock(tap.mutex);
            // The script types ok only once the BOX line is on its way out.
            ASSERT_TRUE(tap.changed.wait_for(lock, 5s, [&] { return tap.boxLineGoingOut; }));
        }
        type("ok");
        {
            std::lock_guard lock(tap.mutex);
            tap.okTyped = true;
        }
        tap.changed.notify_all();
        ASSERT_TRUE(lines.waitFor("BOX \"Worker\"", 5s));
        EXPECT_TRUE(lines.waitFor("PROGRESS 40 10", 5s)) << "the worker's box was answered";
        type("close");
    });
    EXPECT_EQ(result, IdCancel);
    // An ok that came too early would have shown up as this ERROR.
    for (const std::string& line : transcript) EXPECT_NE(line, "ERROR \"ok: no message box is open\"");
}

TEST_F(ConsoleRun, OwnedBoxServesRequestsFromOtherThreadsAndRefusesTheDialogsInputs) {
    ConsoleDialog dialog;
    dialog.ownedBoxFirst = true;
    int result = run(dialog, [&](LineReader& lines) {
        ASSERT_TRUE(lines.waitFor("WINDOW", 5s));
        type("press 10");
        auto box = lines.waitFor("BOX \"Window\"", 5s);
        ASSERT_TRUE(box);
        // The last word gives the icon: "none" here, against "stop" for the worker's box.
        EXPECT_EQ(*box, "BOX \"Window\" \"owned\" none");
        // Served by the box's loop, before the box is answered.
        ASSERT_TRUE(lines.waitFor("PROGRESS 40 50", 5s));
        type("close");
        // While the box is open, close is refused and never reaches the dialog.
        ASSERT_TRUE(lines.waitFor("ERROR \"close: a message box is open; answer it with ok first\"", 5s));
        type("ok");
        // After the box is answered, "command cancel" ends the dialog without a close request, so
        // closeRequests stays 0.
        type("command cancel");
    });
    EXPECT_EQ(result, IdCancel);
    EXPECT_EQ(dialog.closeRequests, 0);
}

// A signal while the dialog's own box is open: the dialog takes it as its close request, and
// ends once the box has been answered, not before.
TEST_F(ConsoleRun, ADialogAskedToEndWhileItsBoxIsOpenEndsAfterTheBoxIsAnswered) {
    CWinApp app;
    ConsoleDialog dialog;
    // As the main window, the dialog takes the end request posted from the worker as a close
    // request, and closeRequests becomes 1.
    app.mainWindow = &dialog;
    dialog.ownedBoxFirst = true;
    dialog.endRequestInTheBox = true;
    int result = run(dialog, [&](LineReader& lines) {
        ASSERT_TRUE(lines.waitFor("WINDOW", 5s));
        type("press 10");
        ASSERT_TRUE(lines.waitFor("PROGRESS 40 50", 5s));
        type("ok");
    });
    EXPECT_EQ(result, IdCancel);
    EXPECT_EQ(dialog.closeRequests, 1);
    const std::vector<std::string> expected = {
        "DIALOG 9 \"Console \\\"test\\\"\"", "WINDOW 9 1", "BOX \"Window\" \"owned\" none", "PROGRESS 40 50", "END 2",
    };
    EXPECT_EQ(transcript, expected) << "END before the box was answered";
}

TEST_F(ConsoleRun, AChoiceIsOneLineAndTakesAnItemsNumberOrCancel) {
    ConsoleDialog dialog;
    dialog.askFirst = true;
    int result = run(dialog, [&](LineReader& lines) {
        ASSERT_TRUE(lines.waitFor("WINDOW", 5s));
        type("press 10");
        ASSERT_TRUE(lines.waitFor("CHOICE", 5s));
        // In order: the press is refused because a choice is open, ok because no box is open, and
        // "choose 3" because there are 2 items. "choose 2" then answers the choice.
        for (const char* line : {"press 10", "ok", "choose 3", "choose 2"}) type(line);
        ASSERT_TRUE(lines.waitFor("ERROR \"choose 3", 5s));
        // Armed again from the script thread, while no choice is open.
        dialog.askFirst = true;
        type("press 10");
        ASSERT_TRUE(lines.waitFor("CHOICE", 5s));
        type("cancel");
        type("command ok");
    });
    EXPECT_EQ(result, IdOk);
    EXPECT_EQ(dialog.answers, (std::vector<std::optional<size_t>>{1, std::nullopt}));
    const std::string choice = "CHOICE \"Ports\" \"Which \\\"one\\\"?\" \"/dev/ttyUSB0\" \"/dev/ttyACM0\"";
    const std::vector<std::string> expected = {
        "DIALOG 9 \"Console \\\"test\\\"\"",
        "WINDOW 9 1",
        choice,
        "ERROR \"press 10: a choice is open; answer it with choose or cancel first\"",
        "ERROR \"ok: no message box is open\"",
        "ERROR \"choose 3: there are 2 items\"",
        choice,
        "END 1",
    };
    EXPECT_EQ(transcript, expected);
}

TEST_F(ConsoleRun, EndOfInputAnswersTheOpenBoxAndClosesUntilTheDialogAgrees) {
    ConsoleDialog dialog;
    dialog.ownedBoxFirst = true;
    // The first close is refused. End of input then closes again after
    // ConsoleFrontEnd::CloseRepeat, so 2 requests are made.
    dialog.refuseCloses = 1;
    auto started = std::chrono::steady_clock::now();
    int result = run(dialog, [&](LineReader& lines) {
        ASSERT_TRUE(lines.waitFor("WINDOW", 5s));
        type("press 10");
        ASSERT_TRUE(lines.waitFor("BOX", 5s));
        endInput();
    });
    EXPECT_EQ(result, IdCancel);
    EXPECT_EQ(dialog.closeRequests, 2);
    // The second request waited for the repeat.
    EXPECT_GE(std::chrono::steady_clock::now() - started, ConsoleFrontEnd::CloseRepeat);
}

TEST_F(ConsoleRun, InputThatEndsBeforeAnythingHappensEndsTheDialog) {
    ConsoleDialog dialog;
    dialog.ownedBoxFirst = true;
    // Input ends before the loop starts; Go is never pressed, and the dialog still ends with
    // IdCancel.
    endInput();
    int result = run(dialog, [&](LineReader&) {});
    EXPECT_EQ(result, IdCancel);
}

// The lines of one control change, as docs/console.md's table of output lines gives them.
TEST(ConsoleLines, AControlChangeIsPrintedAsTheLinesOfWhatChanged) {
    struct Case {
        const char* legend;
        int index;  // in consoleTemplate()
        std::function<void(ControlState&)> change;
        std::vector<std::string> lines;
    };
    // A hidden control's text change prints nothing. Showing it prints SHOW and then its current
    // text, once. A change of the bar's range alone prints nothing.
    const Case cases[] = {
        {"a shown label's text", 3, [](ControlState& s) { s.text = L"Ready"; }, {"TEXT 30 \"Ready\""}},
        {"a hidden button's text", 1, [](ControlState& s) { s.text = L"Shh"; }, {}},
        {"a hidden button shown: its text too", 1, [](ControlState& s) { s.visible = true; },
         {"SHOW 11 1", "TEXT 11 \"Hidden\""}},
        {"shown with a new text at once: the text once", 1,
         [](ControlState& s) {
             s.visible = true;
             s.text = L"Here";
         },
         {"SHOW 11 1", "TEXT 11 \"Here\""}},
        {"a label hidden", 3, [](ControlState& s) { s.visible = false; }, {"SHOW 30 0"}},
        {"a button enabled", 2, [](ControlState& s) { s.enabled = true; }, {"ENABLE 12 1"}},
        {"a hidden button disabled", 1, [](ControlState& s) { s.enabled = false; }, {"ENABLE 11 0"}},
        {"the bar's position", 4, [](ControlState& s) { s.position = 37; }, {"PROGRESS 40 37"}},
        {"the bar's range alone", 4, [](ControlState& s) { s.upper = 40; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        int input[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            // The dialog is created with no loop running it, so only the lines caused by the one
            // change follow the opening two.
            ConsoleFrontEnd console(input[0], out);
            installFrontEnd(&console);
            DialogControls model(consoleTemplate());
            IgnoredEvents events;
            model.setHandle(console.createDialog(model, events));
            model.change(c.index, c.change);
            console.destroyDialog(model.handle());
            installFrontEnd(nullptr);
        }
        // out is a tmpfile, read back from the start once the front end has been uninstalled.
        std::rewind(out);
        std::vector<std::string> printed;
        char line[256];
        while (std::fgets(line, sizeof line, out) != nullptr) printed.emplace_back(line, std::strcspn(line, "\n"));
        std::fclose(out);
        ::close(input[1]);
        ::close(input[0]);
        // Every case starts with the DIALOG and WINDOW lines that creating the dialog prints.
        std::vector<std::string> expected = {"DIALOG 9 \"Console \\\"test\\\"\"", "WINDOW 9 1"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(printed, expected);
    }
}

TEST(ConsoleCommand, ParsesEachInputForm) {
    using Kind = ConsoleCommand::Kind;
    struct Case {
        std::string line;
        Kind kind;
        std::string argument;
        // Stays 0 for every kind but ChooseItem.
        size_t item = 0;
    };
    // Keywords ignore case and surrounding spaces. Quoted arguments take \" and \x41-style
    // escapes, and an unknown escape is invalid. choose needs exactly one number of at least 1.
    // Empty lines and lines starting with # are Nothing.
    const Case cases[] = {
        {"ok", Kind::AnswerBox, ""},
        {"  OK  ", Kind::AnswerBox, ""},
        {"press 1008", Kind::Press, "1008"},
        {"press Update", Kind::Press, "Update"},
        {"press F/W Version ", Kind::Press, "F/W Version"},
        {"press \"a \\\"b\\\"\\x41\"", Kind::Press, "a \"b\"A"},
        {"command ok", Kind::OkCommand, ""},
        {"Command Cancel", Kind::CancelCommand, ""},
        {"close", Kind::Close, ""},
        {"file /media/card/x.bin", Kind::ChooseFile, "/media/card/x.bin"},
        {"cancel", Kind::Cancel, ""},
        {"choose 2", Kind::ChooseItem, "", 2},
        {"CHOOSE  12 ", Kind::ChooseItem, "", 12},
        {"choose", Kind::Invalid, ""},
        {"choose 0", Kind::Invalid, ""},
        {"choose two", Kind::Invalid, ""},
        {"choose 1 2", Kind::Invalid, ""},
        {"", Kind::Nothing, ""},
        {"# note", Kind::Nothing, ""},
        {"press", Kind::Invalid, ""},
        {"press \"open", Kind::Invalid, ""},
        {"press \"a\" b", Kind::Invalid, ""},
        {"press \"\\q\"", Kind::Invalid, ""},
        {"ok now", Kind::Invalid, ""},
        {"command", Kind::Invalid, ""},
        {"shutdown", Kind::Invalid, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto command = platform::console::parseConsoleCommand(c.line);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.argument, c.argument);
        EXPECT_EQ(command.item, c.item);
        // The error text is set for Invalid and only for Invalid.
        EXPECT_EQ(command.error.empty(), c.kind != Kind::Invalid);
    }
}

