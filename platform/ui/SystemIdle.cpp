// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/SystemIdle.h"

#include <atomic>

namespace {
// Atomic, so resets made on several threads are each counted without a lock.
std::atomic<uint64_t> resets{0};
}

void SystemIdleTimerReset() { ++resets; }

uint64_t SystemIdleTimerResets() { return resets.load(); }
