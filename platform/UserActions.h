// SPDX-License-Identifier: GPL-2.0-or-later
// The user's actions on a dialog, counted: a service that answers a failure once tells the
// answers to one press of a button from those to the next (the dialog layer counts them).
#pragma once

#include <cstdint>

namespace platform {

// Any thread.
void noteUserAction();
uint64_t userActionCount();

}  // namespace platform
