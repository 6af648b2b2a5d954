// SPDX-License-Identifier: GPL-2.0-or-later
// A program for the start tests: reports how it was started into the file named by
// $PROBE_REPORT (arguments, open descriptors, SIGPIPE's disposition, which of the signals a dialog
// program takes on a thread of its own are blocked, $DEVICE_ROOT), then waits
// up to 10 s for the file "$PROBE_REPORT.go" and reports "done".
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <thread>

int main(int argc, char** argv) {
    const char* reportPath = std::getenv("PROBE_REPORT");
    if (reportPath == nullptr) return 2;
    // Listed before the report is opened: only what the program got when it started.
    std::string fds;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(folder);
        while (dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
            fds += std::string(fds.empty() ? "" : " ") + entry->d_name;
        }
        ::closedir(folder);
    }
    std::ofstream report(reportPath, std::ios::trunc);
    report << "pid " << ::getpid() << "\n";
    report << "argc " << argc << "\n";
    report << "argv0 " << argv[0] << "\n";
    report << "fds " << fds << "\n";
    struct sigaction pipeAction {};
    ::sigaction(SIGPIPE, nullptr, &pipeAction);
    report << "sigpipe " << (pipeAction.sa_handler == SIG_IGN ? "ignored" : "default") << "\n";
    // The signals a program that starts others blocks for itself: they must reach the new one.
    sigset_t blocked;
    ::sigprocmask(SIG_SETMASK, nullptr, &blocked);
    std::string blockedNames;
    for (auto [number, name] : {std::pair{SIGINT, "INT"}, std::pair{SIGTERM, "TERM"}, std::pair{SIGHUP, "HUP"},
                                std::pair{SIGQUIT, "QUIT"}, std::pair{SIGTSTP, "TSTP"}, std::pair{SIGTTIN, "TTIN"},
                                std::pair{SIGTTOU, "TTOU"}}) {
        if (::sigismember(&blocked, number) == 1) blockedNames += std::string(blockedNames.empty() ? "" : " ") + name;
    }
    report << "blocked " << (blockedNames.empty() ? "none" : blockedNames) << "\n";
    const char* root = std::getenv("DEVICE_ROOT");
    report << "root " << (root != nullptr ? root : "") << "\n";
    report.flush();

    const std::string go = std::string(reportPath) + ".go";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::access(go.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    report << (::access(go.c_str(), F_OK) == 0 ? "done" : "no go") << "\n";
    return 0;
}
