// SPDX-License-Identifier: GPL-2.0-or-later
// The console front end: a dialog on a terminal or under a script. Every message box, every
// change of a shown control's text, of a control's enabled state and of a progress bar's
// position, and the end of the dialog is printed as one line; the user's actions are read as
// lines. The line format is documented in docs/console.md.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/FrontEnd.h"
#include "platform/ui/WindowThreadCore.h"

namespace platform::console {

class ConsoleInput;

class ConsoleFrontEnd : public platform::ui::FrontEnd {
public:
    // After the end of input the close request is repeated this often until the dialog ends.
    static constexpr std::chrono::milliseconds CloseRepeat{1000};

    // The constructing thread becomes the window thread. Reads lines from inputFd, prints to
    // output. Destroying it lets every thread that still waits in it go (a box answers OK).
    ConsoleFrontEnd(int inputFd, std::FILE* output);
    ~ConsoleFrontEnd() override;
    ConsoleFrontEnd(const ConsoleFrontEnd&) = delete;
    ConsoleFrontEnd& operator=(const ConsoleFrontEnd&) = delete;

    const char* name() const override { return "console"; }
    // Standard error goes to the same terminal, or to the script's log.
    bool userReadsStandardError() const override { return true; }
    bool isWindowThread() const override;
    void runOnWindowThread(const std::function<void()>& work) override;

    platform::ui::WindowHandle createDialog(const platform::ui::DialogControls& controls,
                                            platform::ui::DialogEvents& events) override;
    void destroyDialog(platform::ui::WindowHandle window) override;
    int runModal(platform::ui::WindowHandle window) override;
    void endModal(platform::ui::WindowHandle window, int result) override;
    void postCloseRequest(platform::ui::WindowHandle window) override;
    void post(std::function<void()> task) override;

    void controlChanged(platform::ui::WindowHandle window, const platform::ui::ControlState& state,
                        platform::ui::ControlChanges changes) override;

    // Placement, centring and icons mean nothing on a terminal, and every line is printed as it
    // happens, so there is nothing left to repaint: those stay the interface's no-ops.
    void showWindow(platform::ui::WindowHandle window, bool shown) override;

    void setTimer(platform::ui::WindowHandle window, uint32_t timerId, uint32_t periodMs) override;
    void killTimer(platform::ui::WindowHandle window, uint32_t timerId) override;

    int messageBox(platform::ui::WindowHandle owner, const std::wstring& text, const std::wstring& title,
                   uint32_t type) override;
    std::optional<std::wstring> fileOpenDialog(platform::ui::WindowHandle owner,
                                               const platform::ui::FileOpenRequest& request) override;
    std::optional<size_t> choiceDialog(platform::ui::WindowHandle owner,
                                       const platform::ui::ChoiceRequest& request) override;

private:
    using Clock = std::chrono::steady_clock;

    struct Dialog {
        const platform::ui::DialogControls* controls = nullptr;  // the dialog layer's, read only
        bool shown = false;
        bool modal = false;
        bool ended = false;
        int result = 0;
    };
    struct OpenBox {
        bool answered = false;  // under the core's lock
    };
    struct OpenFileDialog {
        bool answered = false;
        std::optional<std::wstring> path;
    };
    struct OpenChoice {
        size_t items = 0;
        bool answered = false;
        std::optional<size_t> chosen;
    };
    struct InputLine {
        std::string text;
        bool tooLong = false;
    };

    void emit(const std::string& line);
    // The window thread's loop, until finished() says so.
    void serveUntil(const std::function<bool()>& finished);
    // Nobody can answer any more: boxes are taken as answered and the dialog is asked to
    // close, again every CloseRepeat until it does. Returns when the next repeat is due, or
    // nothing when a close request went out (the loop's idle step).
    std::optional<Clock::time_point> afterInputEnded();
    void takeInput(const InputLine& line);
    void press(platform::ui::WindowHandle window, Dialog& dialog, const std::string& which);
    // The dialog that takes the user's actions: the newest one in its modal loop.
    Dialog* runningDialog(platform::ui::WindowHandle* handle = nullptr);
    // Every line typed has been taken and no more will come.
    bool inputOver() const { return inputEnded_ && pendingLines_ == 0; }

    // First, so it goes last: threads waiting in it are let go before anything else is gone.
    platform::ui::WindowThreadCore core_;
    std::FILE* output_;
    std::mutex outputMutex_;

    std::atomic<bool> inputEnded_{false};
    std::atomic<int> pendingLines_{0};  // lines read and not yet taken
    std::deque<OpenBox*> boxes_;  // open boxes, oldest first; under the core's lock

    // Window thread only.
    OpenFileDialog* fileDialog_ = nullptr;
    OpenChoice* choice_ = nullptr;
    std::map<platform::ui::WindowHandle, Dialog> dialogs_;
    int nestedLoops_ = 0;  // boxes, file dialogs and choices open on the window thread
    std::optional<Clock::time_point> lastRepeatedClose_;

    std::unique_ptr<ConsoleInput> reader_;  // last, so it stops first
};

}  // namespace platform::console
