// SPDX-License-Identifier: GPL-2.0-or-later
// Programs started with posix_spawn: the device's "no inherited handles" becomes "nothing
// beyond descriptors 0, 1 and 2", and nobody waits for the child.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/DeviceNames.h"
#include "platform/posix/HostServices.h"
#include "platform/posix/InstalledPrograms.h"

extern char** environ;

namespace platform {

namespace {

// The program to run, open read-only at 3 or above: the file this process installed at path,
// else what path holds now if that is a file. -1 and a reason otherwise.
int openProgram(const std::string& path, std::string& why) {
    int fd = installedProgram(path);
    if (fd < 0) {
        // Non-blocking: a named pipe at the name is refused, not waited on.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            why = "is not a file";
            return -1;
        }
    }
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (high < 0) why = std::strerror(errno);
    ::close(fd);
    return high;
}

class HostProcesses : public Processes {
public:
    bool start(const std::wstring& programName) override {
        std::string path = hostFilePath(programName);
        std::string why;
        const int program = openProgram(path, why);
        if (program < 0) {
            std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), why.c_str());
            return false;
        }
        // Executed through its descriptor, not its name: what was opened is what runs.
        const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(program);
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // Descriptors opened without close-on-exec (the console's wake pipe) stay ours. The
        // program's own stays open until the exec has found it, then closes on exec.
        for (int other = 3; other < program; ++other) posix_spawn_file_actions_addclose(&actions, other);
        posix_spawn_file_actions_addclosefrom_np(&actions, program + 1);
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
        int error = ::posix_spawn(&pid, viaDescriptor.c_str(), &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(program);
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
