// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/InstalledPrograms.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace platform {

namespace {

std::mutex heldMutex;

// Never destroyed: a program may be started while static objects go.
std::map<std::string, int>& held() {
    static auto* programs = new std::map<std::string, int>;
    return *programs;
}

}  // namespace

// Closes and drops any descriptor already held for hostPath before keeping the new one, so each
// path holds at most one; fd -1 only forgets.
void holdInstalledProgram(const std::string& hostPath, int fd) {
    std::lock_guard<std::mutex> lock(heldMutex);
    auto found = held().find(hostPath);
    if (found != held().end()) {
        ::close(found->second);
        held().erase(found);
    }
    if (fd >= 0) held()[hostPath] = fd;
}

int installedProgram(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(heldMutex);
    auto found = held().find(hostPath);
    // Hands out a duplicate, never the held descriptor, so the caller may close it while the held
    // one stays; a failed fcntl also returns -1.
    return found == held().end() ? -1 : ::fcntl(found->second, F_DUPFD_CLOEXEC, 0);
}

}  // namespace platform
