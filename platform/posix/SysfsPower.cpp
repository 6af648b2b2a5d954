// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/SysfsPower.h"

#include <cerrno>
#include <dirent.h>
#include <fstream>

#include "platform/posix/HostServices.h"

namespace platform {

namespace {

// First line of an attribute file; empty when it cannot be read.
std::string attribute(const std::string& supply, const char* name) {
    // A missing or unreadable file leaves line empty. Only the first line is read, so the kernel's
    // trailing newline is not part of the result.
    std::ifstream in(supply + "/" + name);
    std::string line;
    std::getline(in, line);
    return line;
}

bool isExternalSupply(const std::string& type) {
    // USB_C, USB_PD and the other USB kinds report themselves as "USB..." too.
    return type == "Mains" || type.rfind("USB", 0) == 0;
}

}  // namespace

bool SysfsPower::query(PowerStatus& out) {
    DIR* folder = opendir(folder_.c_str());
    // Only ENOENT (no power-supply class on this host) counts as an answer, Unknown. Any other
    // error, such as a permission denial, fails the query and leaves out untouched.
    if (!folder) {
        if (errno != ENOENT) return false;
        out.acLineStatus = AcLine::Unknown;
        return true;
    }
    bool externalOnline = false;
    bool batteryDischarging = false;
    // Every supply is scanned before deciding. One online Mains or USB supply gives Online
    // whatever the batteries say. With Mains offline and BAT0 reporting Discharging, the result is
    // Offline. With BAT0 reporting Full and nothing online, it is Unknown.
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string supply = folder_ + "/" + name;
        const std::string type = attribute(supply, "type");
        // Because of &&, the online attribute is only read for external supply types.
        if (isExternalSupply(type) && attribute(supply, "online") == "1") externalOnline = true;
        if (type == "Battery" && attribute(supply, "status") == "Discharging") batteryDischarging = true;
    }
    closedir(folder);
    if (externalOnline)
        out.acLineStatus = AcLine::Online;
    else if (batteryDischarging)
        out.acLineStatus = AcLine::Offline;
    else
        out.acLineStatus = AcLine::Unknown;
    return true;
}

Power& hostPower() {
    // A function-local static is built once, on the first call, and reads the default folder.
    static SysfsPower power;
    return power;
}

}  // namespace platform
