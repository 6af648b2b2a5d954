// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/SerialTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::unique_ptr<SerialTrace> SerialTrace::open(const std::string& path, const std::string& firstNote,
                                               std::string& error) {
    // O_NONBLOCK: a FIFO put at the name must not hold the program at its start.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // With O_NOFOLLOW, a final path component that is a symbolic link fails with ELOOP, and that
    // case gets its own message; every other failure keeps the system's text for errno.
    if (fd < 0) {
        error = std::strerror(errno);
        if (errno == ELOOP) error = "it is a symbolic link";
        return nullptr;
    }
    struct stat status{};
    // The checks use fstat on the descriptor just opened rather than the path, so they describe
    // the file that will actually be written. A FIFO or device that opened without blocking is
    // refused here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return nullptr;
    }
    // Another user's file, put where the trace is to go, would let that user read the trace.
    if (status.st_uid != ::geteuid()) {
        ::close(fd);
        error = "the file belongs to another user";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it. The first note goes through
    // note() so that it is timed from this trace's start.
    std::unique_ptr<SerialTrace> trace(new SerialTrace(fd));
    trace->note(firstNote);
    return trace;
}

SerialTrace::SerialTrace(int fd) : fd_(fd), start_(std::chrono::steady_clock::now()) {
    flusher_ = std::thread([this] { flushWhenIdle(); });
}

// stopping_ is set under the lock, so the flusher cannot check it and then miss this notify before
// it waits. After join, flushIdle with true writes any line still pending, even if its gap has not
// yet passed.
SerialTrace::~SerialTrace() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    flusher_.join();
    writeLines(builder_.flushIdle(nowMs(), true));
    ::close(fd_);
}

uint64_t SerialTrace::nowMs() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
}

void SerialTrace::bytes(bool fromHost, uint32_t baud, const void* data, size_t count) {
    // An empty call returns before taking the lock and adds nothing to the trace.
    if (count == 0) return;
    std::lock_guard lock(mutex_);
    writeLines(builder_.bytes(nowMs(), fromHost, baud, static_cast<const uint8_t*>(data), count));
    // Wakes the flusher so it can work out the due time of the line that is now pending.
    changed_.notify_all();
}

void SerialTrace::note(const std::string& text) {
    std::lock_guard lock(mutex_);
    writeLines(builder_.note(nowMs(), text));
}

void SerialTrace::writeLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::string whole = line + "\n";
        // One write a line: O_APPEND keeps it in one piece; a full disk loses the line, not the run.
        size_t done = 0;
        // Partial writes continue from where they stopped, and EINTR retries. A write of 0 or any
        // other error gives up the rest of this line and moves on to the next one.
        while (done < whole.size()) {
            const ssize_t n = ::write(fd_, whole.data() + done, whole.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }
}

void SerialTrace::flushWhenIdle() {
    std::unique_lock lock(mutex_);
    // Every wakeup loops back and checks again, because more bytes may have moved the due time.
    // For example, with dueMs 1040 at now 1010, the flusher sleeps until start_ plus 1040 ms and
    // then flushes only if nothing newer is pending.
    while (!stopping_) {
        uint64_t dueMs = 0;
        if (!builder_.pendingDue(dueMs)) {
            changed_.wait(lock);
            continue;
        }
        const uint64_t now = nowMs();
        if (now < dueMs) {
            changed_.wait_until(lock, start_ + std::chrono::milliseconds(dueMs));
            continue;
        }
        writeLines(builder_.flushIdle(now, false));
    }
}

}  // namespace platform
