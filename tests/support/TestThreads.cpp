// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/TestThreads.h"

namespace testing_support {

// A refusal launches nothing and leaves started() unchanged.
bool TestThreads::startDetached(platform::ThreadEntry entry) {
    if (refuse) return false;
    std::lock_guard lock(mutex_);
    ++started_;
    // Codes are stored under mutex_ as threads finish, so exitCodes() follows finishing order, not
    // starting order.
    threads_.emplace_back([this, entry] {
        const uint32_t code = entry();
        std::lock_guard exitLock(mutex_);
        exitCodes_.push_back(code);
    });
    return true;
}

void TestThreads::joinAll() {
    std::vector<std::thread> running;
    {
        std::lock_guard lock(mutex_);
        // Join outside the lock, because a finishing thread needs mutex_ to store its code.
        running.swap(threads_);
    }
    for (std::thread& t : running) t.join();
}

std::vector<uint32_t> TestThreads::exitCodes() const {
    std::lock_guard lock(mutex_);
    return exitCodes_;
}

int TestThreads::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

}  // namespace testing_support
