// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/LineReader.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace testing_support {

// A line already buffered is returned before the pipe is polled. Every returned line is added to
// the transcript. Bytes left without a newline when the output ends are never returned.
std::optional<std::string> LineReader::next(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            transcript_.push_back(line);
            return line;
        }
        if (ended_) return std::nullopt;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd watched{fd_, POLLIN, 0};
        int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        // A poll interrupted by a signal is retried. A poll that times out loops back, where the
        // deadline check ends the call.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // Zero or an error from read marks the end. The loop still returns lines already buffered
        // before it reports nothing.
        if (count <= 0) {
            ended_ = true;
            continue;
        }
        pending_.append(buffer, static_cast<size_t>(count));
    }
}

// Lines that do not match are consumed; they stay only in the transcript.
std::optional<std::string> LineReader::waitFor(const std::string& prefix, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The wait is clamped to zero so that next can still hand out lines already buffered after
        // the limit passes.
        auto line = next(std::max(left, std::chrono::milliseconds(0)));
        if (!line) return std::nullopt;
        if (line->rfind(prefix, 0) == 0) return line;
    }
}

// Stops at the first call that returns nothing, whether from the end of the output or the limit.
void LineReader::drain(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!next(left)) return;
    }
}

std::string LineReader::transcriptText() const {
    std::string text;
    // Each line gets its newline back, the last one included.
    for (const auto& line : transcript_) text += line + "\n";
    return text;
}

}  // namespace testing_support
