// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the console's input lines on a thread of its own, so the window thread never blocks on
// the terminal. Stops at the end of input, on a read error, or when destroyed; a background job
// that reads its terminal asks to stop instead (SIGTTIN), as one that reads it always has.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace platform::console {

class ConsoleInput {
public:
    static constexpr size_t MaxLineBytes = 4096;

    // line gets each line without its LF (and without a CR before it); tooLong is true for a
    // line longer than MaxLineBytes, whose text is then cut. ended is called once, last.
    ConsoleInput(int fd, std::function<void(const std::string& line, bool tooLong)> line,
                 std::function<void()> ended);
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // A background job's read of its terminal fails while SIGTTIN is blocked: it asks to stop,
    // as the terminal would have, and reads again after this long.
    static constexpr int RetryInTheBackgroundMs = 1000;

private:
    void run();
    // A read of the terminal failed because the program runs as a background job that the
    // terminal would stop: SIGTTIN not ignored, the job not orphaned.
    bool stoppableInTheBackground() const;

    int fd_;
    int wake_[2] = {-1, -1};
    std::function<void(const std::string&, bool)> line_;
    std::function<void()> ended_;
    std::thread reader_;
};

}  // namespace platform::console
