// SPDX-License-Identifier: GPL-2.0-or-later
// The unit tests' front end: records everything the dialog layer does, in order, as one line
// each, and lets the test act as the user and as the clock: it presses buttons, gives the
// commands and fires timer ticks itself, from inside the modal run. Its timers' clock stands
// still, so a tick comes only from fireTimer. A call that belongs on the window thread and
// comes from another one is recorded with the prefix "off the window thread: ".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/FrontEnd.h"
#include "platform/ui/WindowThreadCore.h"

namespace testing_support {

struct ShownBox {
    platform::ui::WindowHandle owner = platform::ui::NoWindow;
    std::wstring text;
    std::wstring title;
    uint32_t type = 0;
    bool onWindowThread = true;
    bool operator==(const ShownBox&) const = default;
};

class TestFrontEnd : public platform::ui::FrontEnd {
public:
    // The constructing thread is the window thread.
    TestFrontEnd();

    // --- What the test sees --------------------------------------------------------------
    // One line per thing done, e.g. `box owned "Warning" "In order..."`, `show 1`,
    // `text 1010 "Ready"`, `timer 1 2000`, `kill 100`, `enable 1008 1`, `end 1`; a box of the
    // window thread adds `answered "Warning"` when its loop returns.
    std::vector<std::string> log() const;
    // The lines of the log that start with one of the prefixes, in order.
    std::vector<std::string> logOf(const std::vector<std::string>& prefixes) const;
    // The calls that came from another thread than the window thread: none, in every dialog test.
    std::vector<std::string> callsOffTheWindowThread() const { return logOf({OffTheWindowThread}); }
    static constexpr const char* OffTheWindowThread = "off the window thread: ";
    void clearLog();
    std::vector<ShownBox> boxes() const;

    // State of the newest dialog's controls (window thread): the dialog layer's own while the
    // window exists, as it was left when the window went.
    const platform::ui::ControlState& control(int controlId) const;
    std::wstring text(int controlId) const { return control(controlId).text; }
    bool timerRunning(uint32_t timerId) const;
    uint32_t timerPeriod(uint32_t timerId) const;
    bool windowShown() const;
    platform::ui::WindowPlacement placement() const;
    bool ended() const;
    int result() const;

    // --- Acting (window thread, from the modal driver or a box hook) ----------------------
    // Runs inside runModal, as the user and the clock; runModal returns when it has returned.
    void onModal(std::function<void(TestFrontEnd&)> driver) { driver_ = std::move(driver); }
    // Runs inside each message box, on the thread that shows it, before the box is answered.
    void onBox(std::function<void(const ShownBox&)> hook) { boxHook_ = std::move(hook); }
    // When a box of the window thread is answered: by default as soon as nothing waits to be
    // served; else once answered() says so, its nested loop serving meanwhile. A box still
    // open after BoxLimit is answered all the same, with the line `box held past its limit`.
    void answerBoxesWhen(std::function<bool()> answered) { boxAnswer_ = std::move(answered); }
    static constexpr std::chrono::seconds BoxLimit{20};
    // What the next file dialogs answer: a path, or nothing for Cancel.
    void answerFileDialogs(std::optional<std::wstring> path) { fileAnswer_ = std::move(path); }
    // What the next choices answer: an item's index, or nothing for Cancel.
    void answerChoices(std::optional<size_t> item) { choiceAnswer_ = item; }
    // Whether the user is taken to read standard error beside the dialog (the console's user).
    void readsStandardError(bool reads) { readsStandardError_ = reads; }

    // The user's press of a button, reported as it is: whether it counts is the dialog's call.
    void press(int controlId);
    void okCommand();
    void cancelCommand();
    void closeRequest();
    // Delivers one tick; false when the timer is not running.
    bool fireTimer(uint32_t timerId);
    // Serves the requests and posted close requests that are waiting; returns how many.
    int serve();
    // Runs the window thread's loop until done() or the limit of real time passed; returns done().
    bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // --- FrontEnd --------------------------------------------------------------------------
    const char* name() const override { return "test"; }
    bool userReadsStandardError() const override { return readsStandardError_; }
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
    void placeWindow(platform::ui::WindowHandle window, const platform::ui::WindowPlacement& placement) override;
    void showWindow(platform::ui::WindowHandle window, bool shown) override;
    void centreWindow(platform::ui::WindowHandle window) override;
    void setIcon(platform::ui::WindowHandle window, int iconResource, bool large) override;
    void repaintNow(platform::ui::WindowHandle window) override;
    void setTimer(platform::ui::WindowHandle window, uint32_t timerId, uint32_t periodMs) override;
    void killTimer(platform::ui::WindowHandle window, uint32_t timerId) override;
    int messageBox(platform::ui::WindowHandle owner, const std::wstring& text, const std::wstring& title,
                   uint32_t type) override;
    std::optional<std::wstring> fileOpenDialog(platform::ui::WindowHandle owner,
                                               const platform::ui::FileOpenRequest& request) override;
    // Logged as `choice "title" "text" "item" ...`.
    std::optional<size_t> choiceDialog(platform::ui::WindowHandle owner,
                                       const platform::ui::ChoiceRequest& request) override;

private:
    struct Dialog {
        const platform::ui::DialogControls* controls = nullptr;  // null once the window went
        std::vector<platform::ui::ControlState> left;             // the states it left behind
        platform::ui::WindowPlacement placement;
        bool shown = false;
        bool ended = false;
        int result = 0;
    };

    void record(const std::string& line);
    // A line of a call that belongs on the window thread.
    void recordWindowCall(const std::string& line);
    // The nested loop of a box on the window thread, until the box is answered.
    void runBoxLoop();
    platform::ui::WindowHandle newestHandle() const;
    Dialog* newest();
    const Dialog* newest() const;
    platform::ui::DialogEvents* newestEvents();

    platform::ui::WindowThreadCore core_;
    std::function<void(TestFrontEnd&)> driver_;
    std::function<void(const ShownBox&)> boxHook_;
    std::function<bool()> boxAnswer_;
    std::optional<std::wstring> fileAnswer_;
    std::optional<size_t> choiceAnswer_;
    std::atomic<bool> readsStandardError_{false};

    mutable std::mutex mutex_;  // the log and the boxes: other threads reach them
    std::vector<std::string> log_;
    std::vector<ShownBox> boxes_;

    std::map<platform::ui::WindowHandle, Dialog> dialogs_;  // window thread only
};

}  // namespace testing_support
