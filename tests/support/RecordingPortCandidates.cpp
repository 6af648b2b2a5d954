// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/RecordingPortCandidates.h"

#include "platform/posix/TermiosSerialDevice.h"

namespace testing_support {

// Each call counts one listing and returns a copy of the ports given at construction.
std::vector<platform::PortCandidate> RecordingPortCandidates::list() {
    std::lock_guard lock(mutex_);
    ++lists_;
    return ports_;
}

// The path is recorded before the real open is tried, so a path that fails to open is in opened()
// too. The lock is not held during the open.
std::unique_ptr<platform::SerialDevice> RecordingPortCandidates::open(const std::string& path, uint32_t& errorCode) {
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(path);
    }
    return platform::TermiosSerialDevice::open(path, errorCode);
}

std::vector<std::string> RecordingPortCandidates::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

int RecordingPortCandidates::lists() const {
    std::lock_guard lock(mutex_);
    return lists_;
}

}  // namespace testing_support
