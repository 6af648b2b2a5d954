// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/VirtualClock.h"

namespace testing_support {

uint32_t VirtualClock::secondsNow() {
    ++readings_;
    // Time moves before the reading, so with the default 1 ms step, 1000 polls pass one virtual
    // second.
    const uint64_t ms = nowMs_ += readStepMs_.load();
    {
        std::lock_guard lock(shiftMutex_);
        if (ms >= shiftAtMs_) {
            calendarShift_ += shiftSeconds_;
            // A scheduled shift fires once, at the first reading at or past atMs; sleeps alone
            // don't trigger it.
            shiftAtMs_ = UINT64_MAX;
        }
    }
    const int64_t seconds = static_cast<int64_t>(startSeconds_) + calendarShift_.load() + static_cast<int64_t>(ms / 1000);
    if (onTime_) onTime_();
    // Computed in 64 bits, then cut to 32, so it wraps like the real clock.
    return static_cast<uint32_t>(seconds);
}

// At an exact second this gives 1000, never 0.
uint32_t VirtualClock::millisecondsToNextSecond() { return static_cast<uint32_t>(1000 - nowMs_.load() % 1000); }

void VirtualClock::sleepMilliseconds(uint32_t ms) {
    nowMs_ += ms;
    if (onTime_) onTime_();
}

void VirtualClock::scheduleCalendarShift(uint64_t atMs, int64_t seconds) {
    std::lock_guard lock(shiftMutex_);
    shiftAtMs_ = atMs;
    shiftSeconds_ = seconds;
}

void VirtualClock::shiftCalendarSeconds(int64_t seconds) { calendarShift_ += seconds; }

}  // namespace testing_support
