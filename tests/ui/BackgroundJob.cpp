// SPDX-License-Identifier: GPL-2.0-or-later
// The part of an interactive shell that job control needs, for the console's tests: started on a
// pseudo-terminal as the leader of its session (the terminal is its controlling terminal), it
// runs PROGRAM as a background job in a process group of its own, standard output and error to
// OUTPUT, standard input the terminal. What the job does is written on the terminal, one line
// each, as a shell would report it:
//   stopped SIGTTIN        the job stopped (waitpid's WSTOPSIG)
//   foreground             after a stop: the job was made the terminal's foreground and continued
//   exit N                 the job ended with status N (128 + n for a signal), then this ends
// usage: background_job OUTPUT PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    // The shell writes to its terminal while a background job may own it.
    ::signal(SIGTTOU, SIG_IGN);
    const int output = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) return 1;
    const pid_t job = ::fork();
    if (job < 0) return 1;
    if (job == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_DFL);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    ::setpgid(job, job);
    for (;;) {
        int status = 0;
        if (::waitpid(job, &status, WUNTRACED) != job) return 1;
        if (WIFSTOPPED(status)) {
            const char* name = sigabbrev_np(WSTOPSIG(status));
            std::printf("stopped SIG%s\n", name != nullptr ? name : "?");
            std::fflush(stdout);
            // fg
            ::tcsetpgrp(STDIN_FILENO, job);
            ::kill(-job, SIGCONT);
            std::printf("foreground\n");
            std::fflush(stdout);
            continue;
        }
        std::printf("exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        std::fflush(stdout);
        return 0;
    }
}
