// SPDX-License-Identifier: GPL-2.0-or-later
// The seconds clock and millisecond sleep, injectable so tests run on virtual time.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Calendar time in whole seconds, as unsigned 32 bits (wraps; may be set back).
    virtual uint32_t secondsNow() = 0;
    // How far the clock's next whole-second step is, in milliseconds rounded up: 1 to 1000.
    // Sleeping that long and reading secondsNow again sees the step (or a clock that was set
    // meanwhile); a clock slowed by adjustment may need another round.
    virtual uint32_t millisecondsToNextSecond() = 0;
    virtual void sleepMilliseconds(uint32_t ms) = 0;
};

}  // namespace platform
