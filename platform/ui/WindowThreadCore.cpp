// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/WindowThreadCore.h"

namespace platform::ui {

// The thread that constructs the core stays the window thread for the core's whole life;
// isWindowThread compares against it.
WindowThreadCore::WindowThreadCore(Hooks hooks)
    : windowThread_(std::this_thread::get_id()), hooks_(std::move(hooks)) {}

WindowThreadCore::~WindowThreadCore() {
    // Shutting down first releases every waiter. Waiting until waiting_ is zero then keeps mutex_
    // and changed_ alive until each waiter has decremented it and left.
    shutdown();
    // The waiters' own state lives in their frames, but they still touch ours on the way out.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ == 0; });
}

WindowHandle WindowThreadCore::addDialog(DialogEvents& events) {
    // Handles start at 1 and count up, so NoWindow (0) is not handed out until the counter wraps.
    WindowHandle window = nextHandle_++;
    dialogs_[window].events = &events;
    return window;
}

void WindowThreadCore::removeDialog(WindowHandle window) {
    // Timers are re-armed only when a dialog was really removed, since its timers may have held
    // the earliest due time.
    if (dialogs_.erase(window) != 0) timersChanged();
}

void WindowThreadCore::dialogEnded(WindowHandle window) {
    auto found = dialogs_.find(window);
    // Only marks the dialog. Its events and timers stay in use; serveQueued drops its close
    // requests from now on.
    if (found != dialogs_.end()) found->second.ended = true;
}

DialogEvents* WindowThreadCore::events(WindowHandle window) const {
    auto found = dialogs_.find(window);
    return found != dialogs_.end() ? found->second.events : nullptr;
}

void WindowThreadCore::enqueue(Item item) {
    {
        std::lock_guard lock(mutex_);
        // After shutdown a posted item is silently dropped, which matches the cleared queue.
        if (shutDown_) return;
        queue_.push_back(std::move(item));
        changed_.notify_all();
        if (hooks_.queued) hooks_.queued();
    }
}

bool WindowThreadCore::request(const std::function<void()>& work) {
    // On the window thread the work runs inline, because queueing it would make that thread wait
    // on itself.
    if (isWindowThread()) {
        work();
        return true;
    }
    bool done = false;
    {
        std::unique_lock lock(mutex_);
        if (shutDown_) return false;
        // The queue holds only pointers to work and done, both in this caller's frame. So the
        // caller must not return while the window thread may still touch them.
        queue_.push_back(Item{&work, {}, NoWindow, &done});
        ++waiting_;
        changed_.notify_all();
        if (hooks_.queued) hooks_.queued();
    }
    std::unique_lock lock(mutex_);
    // A request the window thread has begun is finished first: its work uses the caller's frame.
    changed_.wait(lock, [&] { return done || (shutDown_ && serving_ != &done); });
    --waiting_;
    changed_.notify_all();
    return done;
}

void WindowThreadCore::postClose(WindowHandle window) { enqueue(Item{nullptr, {}, window, nullptr}); }

void WindowThreadCore::post(std::function<void()> task) { enqueue(Item{nullptr, std::move(task), NoWindow, nullptr}); }

bool WindowThreadCore::serveQueued() {
    Item item;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        item = std::move(queue_.front());
        queue_.pop_front();
        // serving_ is set under the same lock as the pop, so a requester that checks after
        // shutdown sees its item as already taken.
        serving_ = item.done;
    }
    if (item.work != nullptr) {
        (*item.work)();
        std::lock_guard lock(mutex_);
        *item.done = true;
        serving_ = nullptr;
        changed_.notify_all();
    } else if (item.task) {
        item.task();
    } else {
        auto found = dialogs_.find(item.close);
        // A close is delivered only if the dialog is still registered and its modal run has not
        // ended.
        if (found != dialogs_.end() && !found->second.ended) found->second.events->closeRequest();
    }
    return true;
}

bool WindowThreadCore::hasQueued() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

void WindowThreadCore::runLoop(const std::function<bool()>& finished, const Idle& idle) {
    for (;;) {
        if (finished()) return;
        if (serveQueued()) continue;
        std::optional<Clock::time_point> wakeAt;
        if (idle) {
            std::optional<Clock::time_point> next = idle();
            // Idle acted, so the loop starts over at once to see new work or a finished state.
            if (!next) continue;
            if (*next != Clock::time_point::max()) wakeAt = next;
        }
        if (finished()) return;
        // Only one timer fires per pass, so queued work is served between ticks.
        if (fireDueTimer()) continue;
        if (auto due = nextTimerDue()) {
            // The timers may run on another clock than the wait (tests): sleep what is left.
            Clock::time_point dueHere = Clock::now() + (*due - now());
            if (!wakeAt || dueHere < *wakeAt) wakeAt = dueHere;
        }
        waitForWork(wakeAt);
    }
}

void WindowThreadCore::update(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    change();
    // The window thread's own changes need no wake-up of it (and must not make its wait spin).
    if (!isWindowThread()) updated_ = true;
    changed_.notify_all();
}

bool WindowThreadCore::waitOffThread(const std::function<bool()>& ready) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.wait(lock, [&] { return shutDown_ || ready(); });
    // ready is asked again because the wait may have ended on shutdown; a ready state still
    // returns true even if shutdown also came.
    bool readyNow = ready();
    --waiting_;
    changed_.notify_all();
    return readyNow;
}

void WindowThreadCore::waitForWork(std::optional<Clock::time_point> until) {
    std::unique_lock lock(mutex_);
    auto woken = [&] { return !queue_.empty() || updated_ || shutDown_; };
    if (until) {
        changed_.wait_until(lock, *until, woken);
    } else {
        changed_.wait(lock, woken);
    }
    // The flag is cleared whatever woke the wait, so one update causes only one early return.
    updated_ = false;
}

void WindowThreadCore::timersChanged() {
    if (hooks_.timersChanged) hooks_.timersChanged();
}

void WindowThreadCore::setTimer(WindowHandle window, uint32_t timerId, uint32_t periodMs) {
    auto found = dialogs_.find(window);
    if (found == dialogs_.end()) return;
    // Assigning a new entry replaces any running timer with this id and restarts its period from
    // now.
    found->second.timers[timerId] = Timer{periodMs, now() + std::chrono::milliseconds(periodMs)};
    timersChanged();
}

void WindowThreadCore::killTimer(WindowHandle window, uint32_t timerId) {
    auto found = dialogs_.find(window);
    if (found != dialogs_.end() && found->second.timers.erase(timerId) != 0) timersChanged();
}

std::optional<uint32_t> WindowThreadCore::timerPeriod(WindowHandle window, uint32_t timerId) const {
    auto found = dialogs_.find(window);
    if (found == dialogs_.end()) return std::nullopt;
    auto timer = found->second.timers.find(timerId);
    if (timer == found->second.timers.end()) return std::nullopt;
    return timer->second.periodMs;
}

std::optional<WindowThreadCore::Clock::time_point> WindowThreadCore::nextTimerDue() const {
    std::optional<Clock::time_point> first;
    for (const auto& [window, dialog] : dialogs_) {
        for (const auto& [id, timer] : dialog.timers) {
            if (!first || timer.due < *first) first = timer.due;
        }
    }
    return first;
}

bool WindowThreadCore::fireDueTimer() {
    auto current = now();
    WindowHandle dueWindow = NoWindow;
    uint32_t dueId = 0;
    const Timer* due = nullptr;
    for (const auto& [window, dialog] : dialogs_) {
        for (const auto& [id, timer] : dialog.timers) {
            // Strict < keeps the first one found among equal due times, which in map order is the
            // lowest window handle, then the lowest timer id.
            if (timer.due <= current && (due == nullptr || timer.due < due->due)) {
                due = &timer;
                dueWindow = window;
                dueId = id;
            }
        }
    }
    if (due == nullptr) return false;
    return fireTimer(dueWindow, dueId);
}

bool WindowThreadCore::fireTimer(WindowHandle window, uint32_t timerId) {
    auto found = dialogs_.find(window);
    if (found == dialogs_.end()) return false;
    auto timer = found->second.timers.find(timerId);
    if (timer == found->second.timers.end()) return false;
    // Counts afresh before the handler runs: a box it opens keeps this timer going.
    timer->second.due = now() + std::chrono::milliseconds(timer->second.periodMs);
    timersChanged();
    // The handler may set, kill or remove timers and dialogs, so no iterator from above is used
    // after it returns.
    found->second.events->timerFired(timerId);
    return true;
}

void WindowThreadCore::shutdown() {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    // Dropped items include requests; their callers are let go by the shutdown test in request.
    queue_.clear();
    changed_.notify_all();
}

bool WindowThreadCore::isShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
}

}  // namespace platform::ui
