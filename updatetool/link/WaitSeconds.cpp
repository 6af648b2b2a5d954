// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/link/WaitSeconds.h"

#include "platform/Services.h"

uint32_t SecondsClock() { return platform::clock().secondsNow(); }

void WaitSeconds(uint32_t n) {
    platform::Clock& clock = platform::clock();
    const uint32_t start = clock.secondsNow();
    // Asleep between the clock's steps, reading it at each: a wait costs no CPU and still ends
    // at its (n + 1)-th step, or at once when the clock was set back.
    while (SecondsElapsedSince(start) <= n) clock.sleepMilliseconds(clock.millisecondsToNextSecond());
}
