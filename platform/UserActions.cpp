// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/UserActions.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<uint64_t> actions{0};
}  // namespace

// The counter is atomic, so any thread can count or read it without a lock, and it only grows.
void noteUserAction() { ++actions; }
uint64_t userActionCount() { return actions.load(); }

}  // namespace platform
