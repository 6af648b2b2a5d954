// SPDX-License-Identifier: GPL-2.0-or-later
// Threads for unit tests: real threads, but kept so the test can wait for them and read their
// exit codes; or no thread at all, as when the system has none to give.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Threads.h"

namespace testing_support {

class TestThreads : public platform::Threads {
public:
    ~TestThreads() override { joinAll(); }

    bool startDetached(platform::ThreadEntry entry) override;
    // Waits for every thread started so far.
    void joinAll();
    std::vector<uint32_t> exitCodes() const;
    int started() const;

    bool refuse = false;  // startDetached fails and runs nothing

private:
    mutable std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::vector<uint32_t> exitCodes_;
    int started_ = 0;
};

}  // namespace testing_support
