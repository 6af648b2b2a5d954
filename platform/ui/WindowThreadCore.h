// SPDX-License-Identifier: GPL-2.0-or-later
// What every front end's window thread keeps, whatever shows the windows: the dialogs that
// receive events, the queue of work from other threads (synchronous requests, posted close
// requests, posted tasks) in the order it was made, and the dialogs' timers; and the event loop
// for a front end that has no toolkit to run one (the console, the tests' front end).
//
// Contract. The constructing thread is the window thread. Members marked "any thread" may be
// called from anywhere; the others on the window thread only. shutdown lets every thread that
// waits here go (a request returns false, a wait returns false) and refuses later ones; the
// destructor shuts down and returns only when no thread is inside a wait any more.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ui/DialogEvents.h"

namespace platform::ui {

// A dialog window of a front end; 0 is no window.
using WindowHandle = uint32_t;
constexpr WindowHandle NoWindow = 0;

class WindowThreadCore {
public:
    using Clock = std::chrono::steady_clock;

    struct Hooks {
        // Any thread, under the core's lock (so never after shutdown): one item was queued; a
        // toolkit posts one wake-up for it. Must not call the core.
        std::function<void()> queued;
        // Window thread: the earliest timer may have changed (a toolkit re-arms its one timer).
        std::function<void()> timersChanged;
        // The timers' clock; empty: the steady clock (tests give a virtual one).
        std::function<Clock::time_point()> now;
    };

    explicit WindowThreadCore(Hooks hooks = {});
    ~WindowThreadCore();
    WindowThreadCore(const WindowThreadCore&) = delete;
    WindowThreadCore& operator=(const WindowThreadCore&) = delete;

    // Any thread.
    bool isWindowThread() const { return std::this_thread::get_id() == windowThread_; }

    // --- Dialogs ---------------------------------------------------------------------------
    WindowHandle addDialog(DialogEvents& events);
    // Its timers stop and nothing queued for it is delivered any more.
    void removeDialog(WindowHandle window);
    // The dialog's modal run is over: close requests queued for it are dropped from now on.
    void dialogEnded(WindowHandle window);
    // Null for a handle that is not (or no longer) there.
    DialogEvents* events(WindowHandle window) const;

    // --- Work from other threads -------------------------------------------------------------
    // Any thread. On the window thread runs work at once; elsewhere queues it and waits until
    // the window thread has run it. False, with work never run, once shut down.
    bool request(const std::function<void()>& work);
    // Any thread, never waits: queues a close request, delivered as DialogEvents::closeRequest
    // if the dialog is still there when it is served.
    void postClose(WindowHandle window);
    // Any thread, never waits: queues task for the window thread.
    void post(std::function<void()> task);
    // Window thread: runs the oldest queued item; false when nothing was queued.
    bool serveQueued();
    // Any thread: something waits to be served.
    bool hasQueued() const;

    // --- State shared with other threads -----------------------------------------------------
    // Any thread: runs change under the core's lock and wakes every wait.
    void update(const std::function<void()>& change);
    // Any thread but the window thread: waits until ready() (checked under the core's lock).
    // False when the core shut down first.
    bool waitOffThread(const std::function<bool()>& ready);
    // Window thread: sleeps until something is queued or until passes; returns at once when
    // another thread called update since the last wait returned.
    void waitForWork(std::optional<Clock::time_point> until);

    // --- Timers (window thread) -----------------------------------------------------------
    // A running timer with the same id is replaced and counts afresh from now.
    void setTimer(WindowHandle window, uint32_t timerId, uint32_t periodMs);
    // A tick of it that is due is not delivered. Unknown ids: nothing.
    void killTimer(WindowHandle window, uint32_t timerId);
    // The period of a running timer; nothing when it is not running.
    std::optional<uint32_t> timerPeriod(WindowHandle window, uint32_t timerId) const;
    // When the earliest timer is due; nothing without timers.
    std::optional<Clock::time_point> nextTimerDue() const;
    // Delivers the tick of the timer that is due first, once however late it is, and lets it
    // count afresh from now. False when no timer is due.
    bool fireDueTimer();
    // Delivers one tick of a running timer now, due or not; false when it is not running.
    bool fireTimer(WindowHandle window, uint32_t timerId);

    // --- The loop of a front end without a toolkit (window thread) ----------------------------
    // Called when nothing is queued: returns when it wants to be called again at the latest
    // (Clock::time_point::max(): only after a wake-up), or nothing when it has acted, so that
    // the loop looks at everything again at once.
    using Idle = std::function<std::optional<Clock::time_point>()>;
    // Until finished() (asked before every step): serves the oldest queued item; else asks idle;
    // else fires the timer that is due first; else sleeps until something is queued, another
    // thread calls update, the next timer is due or idle's time comes. Nested loops (a box on
    // the window thread) run it again inside a handler.
    void runLoop(const std::function<bool()>& finished, const Idle& idle = {});

    // Any thread: releases every waiter and refuses what comes later. Queued items are dropped.
    void shutdown();
    bool isShutDown() const;

private:
    struct Item {
        const std::function<void()>* work = nullptr;  // a request: the requester waits for it
        std::function<void()> task;                   // a posted task
        WindowHandle close = NoWindow;                // a posted close request
        bool* done = nullptr;
    };
    struct Timer {
        uint32_t periodMs = 0;
        Clock::time_point due;
    };
    struct Dialog {
        DialogEvents* events = nullptr;
        bool ended = false;
        std::map<uint32_t, Timer> timers;
    };

    void enqueue(Item item);
    void timersChanged();
    Clock::time_point now() const { return hooks_.now ? hooks_.now() : Clock::now(); }

    const std::thread::id windowThread_;
    Hooks hooks_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool shutDown_ = false;
    int waiting_ = 0;  // other threads inside request or waitOffThread
    bool updated_ = false;
    const bool* serving_ = nullptr;  // the request the window thread is running now

    // Window thread only.
    std::map<WindowHandle, Dialog> dialogs_;
    WindowHandle nextHandle_ = 1;
};

}  // namespace platform::ui
