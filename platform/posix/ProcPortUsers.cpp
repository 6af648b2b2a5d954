// SPDX-License-Identifier: GPL-2.0-or-later
// The users of a serial device, found through /proc: each descriptor link of each process is
// followed to the file it has open and compared by device number, so /dev/serial/by-id/... and
// /dev/ttyUSB0 are one port. What a user may not look into is passed over, not reported.
#include "platform/posix/ProcPortUsers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "platform/DeviceNames.h"
#include "platform/posix/HostServices.h"
#include "platform/Text.h"

namespace platform {

namespace {

// The pids of the processes that run now (threads are not listed in /proc itself).
std::vector<uint32_t> runningPids(const std::string& procFolder) {
    std::vector<uint32_t> pids;
    DIR* proc = ::opendir(procFolder.c_str());
    if (!proc) return pids;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        pids.push_back(static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10)));
    }
    ::closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// Empty when the process has ended meanwhile.
std::string commandName(const std::string& procFolder, uint32_t pid) {
    std::ifstream comm(procFolder + "/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool hasDeviceOpen(const std::string& procFolder, uint32_t pid, dev_t device) {
    const std::string folder = procFolder + "/" + std::to_string(pid) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (!fds) return false;  // ended, or another user's
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat target{};
        // stat, not lstat: the link leads to the open file itself, whatever name it was opened by.
        if (entry->d_name[0] == '.' || ::fstatat(::dirfd(fds), entry->d_name, &target, 0) != 0) continue;
        if (S_ISCHR(target.st_mode) && target.st_rdev == device) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

}  // namespace

ProcPortUsers::ProcPortUsers(std::string procFolder, std::string daemonName)
    : procFolder_(std::move(procFolder)), daemonName_(std::move(daemonName)) {}

std::vector<PortUser> ProcPortUsers::holdersOf(const std::wstring& deviceName) {
    return holdersOfPath(hostSerialPath(deviceName));
}

std::vector<PortUser> ProcPortUsers::holdersOfPath(const std::string& path) {
    std::vector<PortUser> holders;
    struct stat device{};
    if (path.empty() || ::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return holders;
    const auto self = static_cast<uint32_t>(::getpid());
    for (uint32_t pid : runningPids(procFolder_)) {
        if (pid == self || !hasDeviceOpen(procFolder_, pid, device.st_rdev)) continue;
        const std::string name = commandName(procFolder_, pid);
        if (!name.empty()) holders.push_back({pid, fromUtf8(name)});
    }
    return holders;
}

bool ProcPortUsers::openHere(const std::string& path) {
    struct stat device{};
    if (path.empty() || ::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
    return hasDeviceOpen("/proc", static_cast<uint32_t>(::getpid()), device.st_rdev);
}

std::vector<PortUser> ProcPortUsers::runningGpsd() {
    std::vector<PortUser> found;
    for (uint32_t pid : runningPids(procFolder_))
        if (commandName(procFolder_, pid) == daemonName_) found.push_back({pid, fromUtf8(daemonName_)});
    return found;
}

PortUsers& hostPortUsers() {
    static ProcPortUsers users;
    return users;
}

}  // namespace platform
