// SPDX-License-Identifier: GPL-2.0-or-later
// The host's requests to the program, taken by a thread of their own instead of acting on the
// spot: a program in the middle of re-flashing a receiver must be able to finish first.
//   End:  SIGINT, SIGTERM, SIGHUP, SIGQUIT (Ctrl-C, kill, a closed terminal, Ctrl-\).
//   Stop: SIGTSTP, SIGTTIN, SIGTTOU (Ctrl-Z, a background job at its terminal): the clock runs
//         on while a process is stopped, and so do the update's time limits.
//
// Contract. Construct it before any other thread starts: it blocks the seven signals in the
// calling thread, and every thread started later inherits that. A signal the program was
// started with ignored (nohup, a shell without job control) stays ignored. onRequest runs on the
// signal thread, once for each signal taken, and must not block. Until a receiver is given,
// requests are kept (one of each kind, in the order they came) and handed to the receiver given
// next. The destructor stops the thread; a signal that comes later stays pending and is never
// acted on. Programs started later get an empty signal mask from the platform's process start,
// not this one's.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class ProgramSignals {
public:
    enum class Kind { End, Stop };
    struct Request {
        Kind kind;
        int signal;  // the signal that asked, e.g. SIGTSTP
        bool operator==(const Request&) const = default;
    };

    ProgramSignals();
    ~ProgramSignals();
    ProgramSignals(const ProgramSignals&) = delete;
    ProgramSignals& operator=(const ProgramSignals&) = delete;

    // Any thread. An empty function keeps requests from now on.
    void deliverTo(std::function<void(const Request&)> onRequest);

    // Any thread: stops the whole process as stopSignal's own default action does, so the shell
    // sees the job stopped by that signal, and returns once the process is continued. In an
    // orphaned process group nothing happens, as for the signal itself.
    static void stopProcess(int stopSignal);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
