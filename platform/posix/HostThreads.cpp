// SPDX-License-Identifier: GPL-2.0-or-later
#include <system_error>
#include <thread>

#include "platform/posix/HostServices.h"

namespace platform {

namespace {

class HostThreads : public Threads {
public:
    bool startDetached(ThreadEntry entry) override {
        try {
            // std::thread throws std::system_error when no thread can be made, and that becomes
            // false; once detached, entry runs with nothing joining it.
            std::thread(entry).detach();
            return true;
        } catch (const std::system_error&) {
            return false;  // no resources for another thread
        }
    }
};

}  // namespace

Threads& hostThreads() {
    static HostThreads threads;
    return threads;
}

}  // namespace platform
