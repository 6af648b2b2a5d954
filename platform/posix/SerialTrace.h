// SPDX-License-Identifier: GPL-2.0-or-later
// A trace file of the serial line: every byte both ways with the rate, and notes (opens, closes,
// settings, modem lines), in the simulator's line format (platform/TraceLines.h), times in
// milliseconds on the monotonic clock from the trace's start. Each line is appended as soon as it
// is complete, and a byte line that stays incomplete goes out GapMs after its last byte, so a
// run that is killed leaves what it had. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/TraceLineBuilder.h"

namespace platform {

class SerialTrace {
public:
    // Appends to path: created with mode 0600 when missing; a link, anything but a regular file,
    // and another user's file are refused. firstNote opens the trace. Null with error set when the file cannot be used.
    static std::unique_ptr<SerialTrace> open(const std::string& path, const std::string& firstNote, std::string& error);
    // Writes the pending line and closes the file.
    ~SerialTrace();
    SerialTrace(const SerialTrace&) = delete;
    SerialTrace& operator=(const SerialTrace&) = delete;

    void bytes(bool fromHost, uint32_t baud, const void* data, size_t count);
    void note(const std::string& text);

private:
    explicit SerialTrace(int fd);
    uint64_t nowMs() const;
    // Under mutex_.
    void writeLines(const std::vector<std::string>& lines);
    void flushWhenIdle();

    const int fd_;
    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable changed_;
    TraceLineBuilder builder_;
    bool stopping_ = false;
    std::thread flusher_;  // last: it starts once everything above is there
};

}  // namespace platform
