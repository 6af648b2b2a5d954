// The host's requests to end the program, SIGINT, SIGTERM and SIGHUP (Ctrl-C, kill, a closed
// terminal), taken by a thread of their own instead of ending the process on the spot: a
// program in the middle of re-flashing a receiver must be able to finish first.
//
// Contract. Construct it before any other thread starts: it blocks the three signals in the
// calling thread, and every thread started later inherits that. A signal the program was
// started with ignored (nohup) stays ignored. onRequest runs on the signal thread, once for
// each signal taken, and must not block. Until a receiver is given, requests are kept (as one)
// and handed to the receiver given next. The destructor stops the thread; a signal that comes
// later stays pending and is never acted on. Programs started later get an empty signal mask
// from the platform's process start, not this one's.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class ProgramSignals {
public:
    ProgramSignals();
    ~ProgramSignals();
    ProgramSignals(const ProgramSignals&) = delete;
    ProgramSignals& operator=(const ProgramSignals&) = delete;

    // Any thread. An empty function keeps requests from now on.
    void deliverTo(std::function<void()> onRequest);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
