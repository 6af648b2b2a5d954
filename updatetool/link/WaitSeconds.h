// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

// The seconds clock: calendar time in whole seconds, read afresh at each call.
uint32_t SecondsClock();
// Seconds since start, in unsigned 32-bit arithmetic: a clock set back gives a huge value.
inline uint32_t SecondsElapsedSince(uint32_t start) { return SecondsClock() - start; }
// Until more than n seconds have elapsed: sleeps to each of the clock's whole-second steps and
// reads it there, so it ends at the (n + 1)-th step (within a millisecond) and costs no CPU.
void WaitSeconds(uint32_t n);
