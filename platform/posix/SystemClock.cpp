// SPDX-License-Identifier: GPL-2.0-or-later
// The host's clock: calendar seconds from the real-time clock, sleeps with nanosleep.
#include <ctime>
#include <thread>

#include "platform/posix/HostServices.h"

namespace platform {

namespace {

timespec realTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

class SystemClock : public Clock {
public:
    // The seconds and their sub-second part from one clock: time() may lag it by a tick.
    uint32_t secondsNow() override { return static_cast<uint32_t>(realTime().tv_sec); }
    uint32_t millisecondsToNextSecond() override {
        const long leftNs = 1'000'000'000L - realTime().tv_nsec;
        return static_cast<uint32_t>((leftNs + 999'999) / 1'000'000);
    }
    // Relative, on the steady clock: a calendar set back must not stretch a sleep.
    void sleepMilliseconds(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

}  // namespace

Clock& hostClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace platform
