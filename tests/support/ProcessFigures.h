// SPDX-License-Identifier: GPL-2.0-or-later
// What /proc tells of a running process: its open descriptors, its memory and its CPU time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ProcessFigures {
public:
    // "fd -> target" for each open descriptor, in descriptor order ("3 -> /dev/pts/4").
    static std::vector<std::string> descriptors(pid_t pid);
    // A "kB" field of /proc/<pid>/status ("VmRSS", "VmHWM"); nothing when it cannot be read.
    static std::optional<uint64_t> statusKb(pid_t pid, const std::string& field);
    // CPU time used so far by all its threads, user and system (utime + stime of /proc/<pid>/stat).
    static std::optional<double> cpuSeconds(pid_t pid);
    // Times its threads were put to sleep or taken off the CPU so far (context switches of all
    // of /proc/<pid>/task/*): how often it woke up.
    static uint64_t contextSwitches(pid_t pid);
    // The state letter of /proc/<pid>/stat: 'T' stopped, 'S' sleeping, 'R' running; 0 when gone.
    static char state(pid_t pid);
};

}  // namespace testing_support
