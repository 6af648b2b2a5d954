// SPDX-License-Identifier: GPL-2.0-or-later
// The programs this process installed into the root folder, each held open read-only from the
// moment it was written: a program is started from what was written, never from whatever its
// name holds by then (another user may rename a program of theirs over it in between).
#pragma once

#include <string>

namespace platform {

// Takes fd (read-only, close-on-exec) as the program just installed at hostPath; -1 forgets
// what was held for that path. A descriptor held before for the path is closed.
void holdInstalledProgram(const std::string& hostPath, int fd);
// A new close-on-exec descriptor of the program held for hostPath; -1 when none is held.
int installedProgram(const std::string& hostPath);

}  // namespace platform
