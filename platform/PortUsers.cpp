// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/PortUsers.h"

#include "platform/Text.h"

namespace platform {

// For a PortUser named gpsd with pid 812 this gives "gpsd" (pid 812).
std::string describe(const PortUser& user) { return quote(user.name) + " (pid " + std::to_string(user.pid) + ")"; }

}  // namespace platform
