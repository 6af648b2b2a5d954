// SPDX-License-Identifier: GPL-2.0-or-later
// The signals blocked in every thread and taken with sigwait by one thread, so that nothing of the
// program runs inside a signal handler.
#include "platform/ProgramSignals.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

const std::vector<int> EndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const std::vector<int> StopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

}  // namespace

struct ProgramSignals::State {
    sigset_t taken{};
    int wakeSignal = 0;  // one of taken, sent to the signal thread itself to stop it
    std::mutex mutex;
    std::function<void(const Request&)> receiver;
    std::vector<Request> kept;  // at most one of each kind, oldest first
    bool stopping = false;
    std::thread thread;

    void serve() {
        for (;;) {
            int signal = 0;
            if (::sigwait(&taken, &signal) != 0) continue;
            std::lock_guard lock(mutex);
            if (stopping) return;
            const bool ends = std::find(EndSignals.begin(), EndSignals.end(), signal) != EndSignals.end();
            const Request request{ends ? Kind::End : Kind::Stop, signal};
            if (receiver) {
                receiver(request);
            } else {
                keep(request);
            }
        }
    }

    void keep(const Request& request) {
        for (const Request& waiting : kept)
            if (waiting.kind == request.kind) return;
        kept.push_back(request);
    }
};

ProgramSignals::ProgramSignals() : state_(std::make_unique<State>()) {
    sigemptyset(&state_->taken);
    for (const auto* group : {&EndSignals, &StopSignals}) {
        for (int signal : *group) {
            struct sigaction current {};
            // Whoever started the program ignored it on purpose (nohup): so do we.
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
            sigaddset(&state_->taken, signal);
            if (state_->wakeSignal == 0) state_->wakeSignal = signal;
        }
    }
    if (state_->wakeSignal == 0) return;
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &state_->taken, &before);
    try {
        state_->thread = std::thread([state = state_.get()] { state->serve(); });
    } catch (const std::system_error&) {
        // Nobody would take them: they act at once, as they always did.
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        std::fputs("signals: no thread to take the signals; they end or stop the program at once\n", stderr);
    }
}

ProgramSignals::~ProgramSignals() {
    if (!state_->thread.joinable()) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    ::pthread_kill(state_->thread.native_handle(), state_->wakeSignal);
    state_->thread.join();
}

void ProgramSignals::deliverTo(std::function<void(const Request&)> onRequest) {
    std::lock_guard lock(state_->mutex);
    state_->receiver = std::move(onRequest);
    if (!state_->receiver) return;
    std::vector<Request> waiting;
    waiting.swap(state_->kept);
    for (const Request& request : waiting) state_->receiver(request);
}

void ProgramSignals::stopProcess(int stopSignal) {
    // Blocked everywhere and left at its default action: sent to this thread and let in here
    // alone, it stops every thread, and the shell learns which signal stopped the job.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, stopSignal);
    ::pthread_kill(::pthread_self(), stopSignal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    // Here once continued (or at once in an orphaned process group, where it is discarded).
    ::pthread_sigmask(SIG_BLOCK, &one, nullptr);
}

}  // namespace platform
