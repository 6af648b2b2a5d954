#include "tests/support/TestFrontEnd.h"

#include <stdexcept>

#include "platform/MessageBox.h"
#include "platform/Text.h"

namespace testing_support {

using platform::ui::ControlKind;
using platform::ui::ControlState;
using platform::ui::WindowHandle;
using platform::quote;

TestFrontEnd::TestFrontEnd() = default;

void TestFrontEnd::record(const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
}

std::vector<std::string> TestFrontEnd::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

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

WindowHandle TestFrontEnd::newestHandle() const {
    return dialogs_.empty() ? platform::ui::NoWindow : dialogs_.rbegin()->first;
}

TestFrontEnd::Dialog* TestFrontEnd::newest() { return dialogs_.empty() ? nullptr : &dialogs_.rbegin()->second; }

platform::ui::DialogEvents* TestFrontEnd::newestEvents() { return core_.events(newestHandle()); }

const TestFrontEnd::Dialog* TestFrontEnd::newest() const {
    return dialogs_.empty() ? nullptr : &dialogs_.rbegin()->second;
}

const ControlState& TestFrontEnd::control(int controlId) const {
    if (const Dialog* dialog = newest()) {
        for (const auto& state : dialog->controls) {
            if (state.id == controlId) return state;
        }
    }
    throw std::out_of_range("no control " + std::to_string(controlId));
}

bool TestFrontEnd::timerRunning(uint32_t timerId) const {
    return core_.timerPeriod(newestHandle(), timerId).has_value();
}

uint32_t TestFrontEnd::timerPeriod(uint32_t timerId) const {
    return core_.timerPeriod(newestHandle(), timerId).value_or(0);
}

bool TestFrontEnd::windowShown() const { return newest() != nullptr && newest()->shown; }

platform::ui::WindowPlacement TestFrontEnd::placement() const {
    return newest() != nullptr ? newest()->placement : platform::ui::WindowPlacement{};
}

bool TestFrontEnd::ended() const { return newest() != nullptr && newest()->ended; }

int TestFrontEnd::result() const { return newest() != nullptr ? newest()->result : -1; }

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

bool TestFrontEnd::fireTimer(uint32_t timerId) {
    if (!timerRunning(timerId)) return false;
    record("tick " + std::to_string(timerId));
    return core_.fireTimer(newestHandle(), timerId);
}

int TestFrontEnd::serve() {
    int served = 0;
    while (core_.serveQueued()) ++served;
    return served;
}

bool TestFrontEnd::serveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        serve();
        if (done()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Short naps: done() may turn true without anything being queued.
        core_.waitForWork(std::min(deadline, now + std::chrono::milliseconds(5)));
    }
}

bool TestFrontEnd::isWindowThread() const { return core_.isWindowThread(); }

void TestFrontEnd::runOnWindowThread(const std::function<void()>& work) { core_.request(work); }

WindowHandle TestFrontEnd::createDialog(const platform::ui::DialogTemplate& dialogTemplate,
                                        const std::vector<ControlState>& controls,
                                        platform::ui::DialogEvents& events) {
    WindowHandle window = core_.addDialog(events);
    Dialog& dialog = dialogs_[window];
    dialog.templateId = dialogTemplate.id;
    dialog.controls = controls;
    dialog.shown = (dialogTemplate.styles & platform::ui::DialogStyle::Visible) != 0;
    record("create " + std::to_string(dialogTemplate.id) + (dialog.shown ? " shown" : " hidden"));
    return window;
}

void TestFrontEnd::destroyDialog(WindowHandle window) {
    record("destroy");
    // Kept for the test to look at after the run; it takes no events and its timers stop.
    core_.removeDialog(window);
}

int TestFrontEnd::runModal(WindowHandle window) {
    record("modal");
    if (driver_) driver_(*this);
    Dialog& dialog = dialogs_[window];
    if (!dialog.ended) {
        record("modal left without an end");
        return -1;
    }
    return dialog.result;
}

void TestFrontEnd::endModal(WindowHandle window, int result) {
    Dialog& dialog = dialogs_[window];
    if (dialog.ended) return;
    dialog.ended = true;
    dialog.result = result;
    core_.dialogEnded(window);
    record("end " + std::to_string(result));
}

void TestFrontEnd::postCloseRequest(WindowHandle window) {
    record("post close");
    core_.postClose(window);
}

void TestFrontEnd::post(std::function<void()> task) {
    record("post task");
    core_.post(std::move(task));
}

void TestFrontEnd::controlChanged(WindowHandle window, const ControlState& state) {
    Dialog& dialog = dialogs_[window];
    if (state.index < 0 || state.index >= static_cast<int>(dialog.controls.size())) {
        record("bad control index " + std::to_string(state.index));
        return;
    }
    ControlState before = dialog.controls[state.index];
    dialog.controls[state.index] = state;
    std::string id = std::to_string(state.id);
    if (state.visible != before.visible) record("visible " + id + " " + (state.visible ? "1" : "0"));
    if (state.text != before.text) record("text " + id + " " + quote(state.text));
    if (state.enabled != before.enabled) record("enable " + id + " " + (state.enabled ? "1" : "0"));
    if (state.items != before.items || state.selected != before.selected) {
        std::string items;
        for (const auto& item : state.items) {
            if (!items.empty()) items += ',';
            items += quote(item);
        }
        record("items " + id + " [" + items + "] selected " + std::to_string(state.selected));
    }
    if (state.lower != before.lower || state.upper != before.upper || state.step != before.step) {
        record("range " + id + " " + std::to_string(state.lower) + ".." + std::to_string(state.upper) + " step " +
               std::to_string(state.step));
    }
    if (state.position != before.position) record("progress " + id + " " + std::to_string(state.position));
}

void TestFrontEnd::placeWindow(WindowHandle window, const platform::ui::WindowPlacement& placement) {
    dialogs_[window].placement = placement;
    record(std::string("place") + (placement.topMost ? " topmost " : " ") + std::to_string(placement.x) + " " +
           std::to_string(placement.y) + " " + std::to_string(placement.width) + " " +
           std::to_string(placement.height));
}

void TestFrontEnd::showWindow(WindowHandle window, bool shown) {
    dialogs_[window].shown = shown;
    record(std::string("show ") + (shown ? "1" : "0"));
}

void TestFrontEnd::centreWindow(WindowHandle) { record("centre"); }

void TestFrontEnd::setIcon(WindowHandle, int iconResource, bool large) {
    record(std::string("icon ") + (large ? "large " : "small ") + std::to_string(iconResource));
}

void TestFrontEnd::repaintNow(WindowHandle) { record("repaint"); }

void TestFrontEnd::setTimer(WindowHandle window, uint32_t timerId, uint32_t periodMs) {
    core_.setTimer(window, timerId, periodMs);
    record("timer " + std::to_string(timerId) + " " + std::to_string(periodMs));
}

void TestFrontEnd::killTimer(WindowHandle window, uint32_t timerId) {
    core_.killTimer(window, timerId);
    record("kill " + std::to_string(timerId));
}

int TestFrontEnd::messageBox(WindowHandle owner, const std::wstring& text, const std::wstring& title, uint32_t type) {
    ShownBox box{owner, text, title, type, isWindowThread()};
    {
        std::lock_guard lock(mutex_);
        boxes_.push_back(box);
        log_.push_back(std::string("box ") + (owner != platform::ui::NoWindow ? "owned " : "unowned ") + quote(title) +
                       " " + quote(text));
    }
    if (boxHook_) boxHook_(box);
    // The nested loop of a box on the window thread serves what waits.
    if (box.onWindowThread) serve();
    return platform::IdOk;
}

std::optional<std::wstring> TestFrontEnd::fileOpenDialog(WindowHandle, const platform::ui::FileOpenRequest& request) {
    std::wstring filter;
    for (const auto& entry : request.filters) filter += entry.description + L"|" + entry.pattern + L"|";
    filter += L"|";
    record("file " + quote(request.title) + " " + quote(filter) + " " + quote(request.initialName) +
           (request.explorerStyle ? " explorer" : ""));
    return fileAnswer_;
}

}  // namespace testing_support
