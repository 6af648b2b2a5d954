// SPDX-License-Identifier: GPL-2.0-or-later
// Programs started with posix_spawn: the device's "no inherited handles" becomes "nothing
// beyond descriptors 0, 1 and 2", and nobody waits for the child.
#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/DeviceNames.h"
#include "platform/posix/HostServices.h"

extern char** environ;

namespace platform {

namespace {

class HostProcesses : public Processes {
public:
    bool start(const std::wstring& programName) override {
        std::string path = hostFilePath(programName);
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // Descriptors opened without close-on-exec (the console's wake pipe) stay ours.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // A fresh program: the signals we ignore ourselves and our blocked mask stay ours.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigset_t noneBlocked;
        sigemptyset(&noneBlocked);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &noneBlocked);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        char* argv[] = {path.data(), nullptr};
        pid_t pid = -1;
        int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(error));
            return false;
        }
        return true;
    }
};

}  // namespace

Processes& hostProcesses() {
    static HostProcesses processes;
    return processes;
}

}  // namespace platform
