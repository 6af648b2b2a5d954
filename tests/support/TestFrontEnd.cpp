// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/TestFrontEnd.h"

#include <stdexcept>

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/ui/CFileDialog.h"

namespace testing_support {

using platform::ui::ControlKind;
using platform::ui::ControlState;
using platform::ui::WindowHandle;
using platform::quote;

using Clock = platform::ui::WindowThreadCore::Clock;

// The timers' clock stands still: ticks are the test's to give.
TestFrontEnd::TestFrontEnd() : core_({.queued = {}, .timersChanged = {}, .now = [] { return Clock::time_point{}; }}) {}

// Held under the mutex, since boxes shown from other threads also add to the log.
void TestFrontEnd::record(const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
}

// A call from another thread gets the prefix, so "destroy" becomes "off the window thread:
// destroy".
void TestFrontEnd::recordWindowCall(const std::string& line) {
    record(isWindowThread() ? line : OffTheWindowThread + line);
}

std::vector<std::string> TestFrontEnd::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// The log is copied once under the lock and its order is kept. A line that matches several
// prefixes is taken only once.
std::vector<std::string> TestFrontEnd::logOf(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> picked;
    for (const auto& line : log()) {
        for (const auto& prefix : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                picked.push_back(line);
                break;
            }
        }
    }
    return picked;
}

void TestFrontEnd::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::vector<ShownBox> TestFrontEnd::boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

// dialogs_ is a map ordered by handle, so this is the greatest handle. Destroyed dialogs stay in
// the map, so it may name one whose window is gone.
WindowHandle TestFrontEnd::newestHandle() const {
    return dialogs_.empty() ? platform::ui::NoWindow : dialogs_.rbegin()->first;
}

TestFrontEnd::Dialog* TestFrontEnd::newest() { return dialogs_.empty() ? nullptr : &dialogs_.rbegin()->second; }

platform::ui::DialogEvents* TestFrontEnd::newestEvents() { return core_.events(newestHandle()); }

const TestFrontEnd::Dialog* TestFrontEnd::newest() const {
    return dialogs_.empty() ? nullptr : &dialogs_.rbegin()->second;
}

// While the window exists this reads the dialog layer's live states; after destroy it reads the
// copy left then. No dialog, or no control with that id, throws std::out_of_range.
const ControlState& TestFrontEnd::control(int controlId) const {
    if (const Dialog* dialog = newest()) {
        for (const auto& state : dialog->controls != nullptr ? dialog->controls->states() : dialog->left) {
            if (state.id == controlId) return state;
        }
    }
    throw std::out_of_range("no control " + std::to_string(controlId));
}

// A timer runs while the core holds a period for it; timerPeriod gives 0 for one that is not
// running.
bool TestFrontEnd::timerRunning(uint32_t timerId) const {
    return core_.timerPeriod(newestHandle(), timerId).has_value();
}

uint32_t TestFrontEnd::timerPeriod(uint32_t timerId) const {
    return core_.timerPeriod(newestHandle(), timerId).value_or(0);
}

// With no dialog created: not shown, default placement, not ended, and result -1.
bool TestFrontEnd::windowShown() const { return newest() != nullptr && newest()->shown; }

platform::ui::WindowPlacement TestFrontEnd::placement() const {
    return newest() != nullptr ? newest()->placement : platform::ui::WindowPlacement{};
}

bool TestFrontEnd::ended() const { return newest() != nullptr && newest()->ended; }

int TestFrontEnd::result() const { return newest() != nullptr ? newest()->result : -1; }

// The user line is recorded before the event is delivered, so it comes before every line the
// dialog's handling adds. With no events for the newest window, only the line is left.
void TestFrontEnd::press(int controlId) {
    record("user press " + std::to_string(controlId));
    if (auto* events = newestEvents()) events->buttonPressed(controlId);
}

void TestFrontEnd::okCommand() {
    record("user command ok");
    if (auto* events = newestEvents()) events->okCommand();
}

void TestFrontEnd::cancelCommand() {
    record("user command cancel");
    if (auto* events = newestEvents()) events->cancelCommand();
}

void TestFrontEnd::closeRequest() {
    record("user close");
    if (auto* events = newestEvents()) events->closeRequest();
}

// A tick for a timer that is not running is neither recorded nor delivered.
bool TestFrontEnd::fireTimer(uint32_t timerId) {
    if (!timerRunning(timerId)) return false;
    record("tick " + std::to_string(timerId));
    return core_.fireTimer(newestHandle(), timerId);
}

// Calls serveQueued until it returns false and counts the calls that served something.
int TestFrontEnd::serve() {
    int served = 0;
    while (core_.serveQueued()) ++served;
    return served;
}

// The limit runs on the real steady clock, not the core's standing one, so it passes even though
// no timer fires. The result asks done() once more, so it is false when the limit came first.
bool TestFrontEnd::serveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    core_.runLoop([&] { return done() || Clock::now() >= deadline; },
                  // Short naps: done() may turn true without anything being queued.
                  [&] { return std::min(deadline, Clock::now() + std::chrono::milliseconds(5)); });
    return done();
}

// Without answerBoxesWhen, the box is answered once nothing is queued. The loop also ends at
// BoxLimit (20 s); the box is then answered anyway and the log says it was held.
void TestFrontEnd::runBoxLoop() {
    const Clock::time_point deadline = Clock::now() + BoxLimit;
    auto answered = [&] { return boxAnswer_ ? boxAnswer_() : !core_.hasQueued(); };
    core_.runLoop([&] { return answered() || Clock::now() >= deadline; },
                  [&] { return std::min(deadline, Clock::now() + std::chrono::milliseconds(5)); });
    if (!answered()) record("box held past its limit");
}

bool TestFrontEnd::isWindowThread() const { return core_.isWindowThread(); }

// The core queues the work, and serve() on the window thread is how the test runs it.
void TestFrontEnd::runOnWindowThread(const std::function<void()>& work) { core_.request(work); }

// The map entry made here keeps the window's state for the test. shown follows the template's
// Visible style and is logged, for example, as "create 100 hidden".
WindowHandle TestFrontEnd::createDialog(const platform::ui::DialogControls& controls,
                                        platform::ui::DialogEvents& events) {
    const platform::ui::DialogTemplate& dialogTemplate = controls.dialogTemplate();
    WindowHandle window = core_.addDialog(events);
    Dialog& dialog = dialogs_[window];
    dialog.controls = &controls;
    dialog.shown = (dialogTemplate.styles & platform::ui::DialogStyle::Visible) != 0;
    recordWindowCall("create " + std::to_string(dialogTemplate.id) + (dialog.shown ? " shown" : " hidden"));
    return window;
}

void TestFrontEnd::destroyDialog(WindowHandle window) {
    recordWindowCall("destroy");
    // Kept for the test to look at after the run, the dialog layer's states with it (they go
    // with the dialog object); it takes no events and its timers stop.
    Dialog& dialog = dialogs_[window];
    // The copy has to be taken before controls is cleared, because the states are reached through
    // it. control() then reads left.
    if (dialog.controls != nullptr) dialog.left = dialog.controls->states();
    dialog.controls = nullptr;
    core_.removeDialog(window);
}

// The driver runs to its end inside this call. If the dialog has not ended by then, the line
// "modal left without an end" is logged and the result is -1. Without a driver, that happens
// unless the dialog had already ended.
int TestFrontEnd::runModal(WindowHandle window) {
    recordWindowCall("modal");
    if (driver_) driver_(*this);
    Dialog& dialog = dialogs_[window];
    if (!dialog.ended) {
        record("modal left without an end");
        return -1;
    }
    return dialog.result;
}

// Only the first end counts: endModal(w, 1) then endModal(w, 2) leaves result 1 and logs a single
// "end 1".
void TestFrontEnd::endModal(WindowHandle window, int result) {
    Dialog& dialog = dialogs_[window];
    if (dialog.ended) return;
    dialog.ended = true;
    dialog.result = result;
    core_.dialogEnded(window);
    recordWindowCall("end " + std::to_string(result));
}

// Logged with record rather than recordWindowCall, so a post from another thread carries no
// prefix.
void TestFrontEnd::postCloseRequest(WindowHandle window) {
    record("post close");
    core_.postClose(window);
}

void TestFrontEnd::post(std::function<void()> task) {
    record("post task");
    core_.post(std::move(task));
}

// A call after destroy, or an index outside the current states, is logged and changes nothing.
// Each flag in changes adds its own line in a fixed order: visible, text, enable, items, range,
// progress. Items and Selected share one line. Text|Enabled on 1010 gives `text 1010 "Ready"` then
// `enable 1010 1`.
void TestFrontEnd::controlChanged(WindowHandle window, const ControlState& state, platform::ui::ControlChanges changes) {
    using namespace platform::ui::ControlChange;
    const Dialog& dialog = dialogs_[window];
    if (dialog.controls == nullptr || state.index < 0 ||
        state.index >= static_cast<int>(dialog.controls->states().size())) {
        recordWindowCall("bad control index " + std::to_string(state.index));
        return;
    }
    std::string id = std::to_string(state.id);
    // A call that changed nothing is recorded too: the dialog layer promises there is none.
    if (changes == 0) recordWindowCall("unchanged " + id);
    if (changes & Visible) recordWindowCall("visible " + id + " " + (state.visible ? "1" : "0"));
    if (changes & Text) recordWindowCall("text " + id + " " + quote(state.text));
    if (changes & Enabled) recordWindowCall("enable " + id + " " + (state.enabled ? "1" : "0"));
    if (changes & (Items | Selected)) {
        std::string items;
        for (const auto& item : state.items) {
            if (!items.empty()) items += ',';
            items += quote(item);
        }
        recordWindowCall("items " + id + " [" + items + "] selected " + std::to_string(state.selected));
    }
    if (changes & Range) {
        recordWindowCall("range " + id + " " + std::to_string(state.lower) + ".." + std::to_string(state.upper) +
                         " step " + std::to_string(state.step));
    }
    if (changes & Position) recordWindowCall("progress " + id + " " + std::to_string(state.position));
}

// Logged as "place topmost 10 20 300 200", or without "topmost".
void TestFrontEnd::placeWindow(WindowHandle window, const platform::ui::WindowPlacement& placement) {
    dialogs_[window].placement = placement;
    recordWindowCall(std::string("place") + (placement.topMost ? " topmost " : " ") + std::to_string(placement.x) +
                     " " + std::to_string(placement.y) + " " + std::to_string(placement.width) + " " +
                     std::to_string(placement.height));
}

void TestFrontEnd::showWindow(WindowHandle window, bool shown) {
    dialogs_[window].shown = shown;
    recordWindowCall(std::string("show ") + (shown ? "1" : "0"));
}

void TestFrontEnd::centreWindow(WindowHandle) { recordWindowCall("centre"); }

void TestFrontEnd::setIcon(WindowHandle, int iconResource, bool large) {
    recordWindowCall(std::string("icon ") + (large ? "large " : "small ") + std::to_string(iconResource));
}

void TestFrontEnd::repaintNow(WindowHandle) { recordWindowCall("repaint"); }

// The core's timer table is what timerRunning and fireTimer read. This is logged as "timer 1
// 2000".
void TestFrontEnd::setTimer(WindowHandle window, uint32_t timerId, uint32_t periodMs) {
    core_.setTimer(window, timerId, periodMs);
    recordWindowCall("timer " + std::to_string(timerId) + " " + std::to_string(periodMs));
}

void TestFrontEnd::killTimer(WindowHandle window, uint32_t timerId) {
    core_.killTimer(window, timerId);
    recordWindowCall("kill " + std::to_string(timerId));
}

// The box and its log line are added under one lock, so boxes() and log() agree; the hook runs
// outside that lock. Only a box on the window thread runs the nested loop, while a box from
// another thread returns at once. Every box answers IdOk.
int TestFrontEnd::messageBox(WindowHandle owner, const std::wstring& text, const std::wstring& title, uint32_t type) {
    ShownBox box{owner, text, title, type, isWindowThread()};
    {
        std::lock_guard lock(mutex_);
        boxes_.push_back(box);
        log_.push_back(std::string("box ") + (owner != platform::ui::NoWindow ? "owned " : "unowned ") + quote(title) +
                       " " + quote(text));
    }
    if (boxHook_) boxHook_(box);
    if (box.onWindowThread) {
        runBoxLoop();
        record("answered " + quote(title));
    }
    return platform::IdOk;
}

// Gives the same answer on every call until answerFileDialogs changes it. For the log line, the
// filters are joined by CFileDialog::JoinFilter.
std::optional<std::wstring> TestFrontEnd::fileOpenDialog(WindowHandle, const platform::ui::FileOpenRequest& request) {
    recordWindowCall("file " + quote(request.title) + " " + quote(CFileDialog::JoinFilter(request.filters)) + " " +
                     quote(request.initialName) + (request.explorerStyle ? " explorer" : ""));
    return fileAnswer_;
}

std::optional<size_t> TestFrontEnd::choiceDialog(WindowHandle, const platform::ui::ChoiceRequest& request) {
    std::string line = "choice " + quote(request.title) + " " + quote(request.text);
    for (const std::wstring& item : request.items) line += " " + quote(item);
    recordWindowCall(line);
    // An index past the items becomes Cancel, so an answer of 3 with three items gives nothing.
    if (choiceAnswer_ && *choiceAnswer_ >= request.items.size()) return std::nullopt;
    return choiceAnswer_;
}

}  // namespace testing_support
