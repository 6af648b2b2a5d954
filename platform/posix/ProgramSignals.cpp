// The three signals blocked in every thread and taken with sigwait by one thread, so that
// nothing of the program runs inside a signal handler.
#include "platform/ProgramSignals.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

struct ProgramSignals::State {
    sigset_t taken{};
    int wakeSignal = 0;  // one of taken, sent to the signal thread itself to stop it
    std::mutex mutex;
    std::function<void()> receiver;
    bool kept = false;
    bool stopping = false;
    std::thread thread;

    void serve() {
        for (;;) {
            int signal = 0;
            if (::sigwait(&taken, &signal) != 0) continue;
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (receiver) {
                receiver();
            } else {
                kept = true;
            }
        }
    }
};

ProgramSignals::ProgramSignals() : state_(std::make_unique<State>()) {
    sigemptyset(&state_->taken);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // Whoever started the program ignored it on purpose (nohup): so do we.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&state_->taken, signal);
        if (state_->wakeSignal == 0) state_->wakeSignal = signal;
    }
    if (state_->wakeSignal == 0) return;
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &state_->taken, &before);
    try {
        state_->thread = std::thread([state = state_.get()] { state->serve(); });
    } catch (const std::system_error&) {
        // Nobody would take them: they end the program as they always did.
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        std::fputs("signals: no thread to take SIGINT, SIGTERM and SIGHUP; they end the program at once\n", stderr);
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

void ProgramSignals::deliverTo(std::function<void()> onRequest) {
    std::lock_guard lock(state_->mutex);
    state_->receiver = std::move(onRequest);
    if (state_->receiver && state_->kept) {
        state_->kept = false;
        state_->receiver();
    }
}

}  // namespace platform
