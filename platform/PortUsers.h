// SPDX-License-Identifier: GPL-2.0-or-later
// Other programs that use a serial port: those that have its host device open now, and gpsd,
// which takes GPS ports as they appear. An update must not begin while either could write to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct PortUser {
    uint32_t pid = 0;
    std::wstring name;  // the program's name as the system keeps it (at most 15 characters on Linux)

    bool operator==(const PortUser&) const = default;
};

// How a program that uses a port is named to the user, on standard error and in a box: its
// name quoted (a process may give itself any bytes as its name, escape codes among them), then
// its pid: "gpsd" (pid 812).
std::string describe(const PortUser& user);

class PortUsers {
public:
    virtual ~PortUsers() = default;
    // The processes other than this one that have the device behind deviceName ("COM2:") open,
    // each once, by ascending pid. The device is matched itself, not its path, so a link to it
    // (/dev/serial/by-id/...) counts. Empty when there are none, when the name maps to no device,
    // and for processes this user may not look into (another user's, unless run as root).
    virtual std::vector<PortUser> holdersOf(const std::wstring& deviceName) = 0;
    // The gpsd processes that run, whatever device they use, by ascending pid; empty when none.
    virtual std::vector<PortUser> runningGpsd() = 0;
};

}  // namespace platform
