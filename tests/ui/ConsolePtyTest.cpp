// SPDX-License-Identifier: GPL-2.0-or-later
// Ferrovane on the console, driven through its standard input and output, against the
// receiver-sim program on a pseudo-terminal, in real time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/SimProcess.h"
#include "tests/support/LineReader.h"

using testing_support::ChildProcess;
using testing_support::LineReader;
using testing_support::ProcessFigures;
using testing_support::SimProcess;
using namespace std::chrono_literals;

namespace {

const std::string warningLine =
    "BOX \"Warning\" \"In order to upgrade the GPS-Firmware correctly, please stop ALL applications and apply "
    "external power to the device. It may take 5 minutes for upgrading.\" none";

class FerrovaneConsole : public ::testing::Test {
protected:
    // launcher: a program that starts Ferrovane (nohup), or empty. beforeProgram runs when the
    // receiver's port is there and Ferrovane not yet.
    void Start(const std::vector<std::string>& simArguments, const std::string& launcher = {},
               const std::function<void()>& beforeProgram = {}) {
        sim = std::make_unique<SimProcess>(RECEIVER_SIM_PATH, simArguments);
        ASSERT_TRUE(sim->started());
        if (beforeProgram) beforeProgram();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root = std::filesystem::temp_directory_path() / ("ferrovane-root-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        stderrPath = root / "stderr.txt";
        program = std::make_unique<ChildProcess>(launcher.empty() ? FERROVANE_PATH : launcher,
                                                 launcher.empty() ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{FERROVANE_PATH},
                                                 std::vector<std::pair<std::string, std::string>>{
                                                     {"FERROVANE_FRONTEND", "console"},
                                                     {"DEVICE_COM2", sim->ptyPath()},
                                                     {"DEVICE_ROOT", root.string()},
                                                 },
                                                 stderrPath.string());
        ASSERT_TRUE(program->started());
        lines = std::make_unique<LineReader>(program->outputFd());
    }
    void TearDown() override {
        program.reset();
        if (sim) sim->stop();
        sim.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string Transcript() const { return lines ? lines->transcriptText() : std::string(); }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<ChildProcess> program;
    std::unique_ptr<LineReader> lines;
    std::filesystem::path root;
    std::filesystem::path stderrPath;
};

}  // namespace

TEST_F(FerrovaneConsole, WarnsShowsTheVersionAndReadyAndEndsOnEachWayOfClosing) {
    struct Case {
        const char* input;  // nullptr: the end of input, or the signal
        std::string end;
        int signal = 0;     // sent by kill, as a terminal or the system does: the close request
    };
    const Case cases[] = {
        {"close", "END 2"},
        {"command ok", "END 1"},
        {"command cancel", "END 2"},
        {nullptr, "END 2"},
        {nullptr, "END 2", SIGTERM},
        {nullptr, "END 2", SIGINT},
        {nullptr, "END 2", SIGHUP},
        {nullptr, "END 2", SIGQUIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal != 0 ? ::strsignal(c.signal) : c.input != nullptr ? c.input : "end of input");
        ASSERT_NO_FATAL_FAILURE(Start({"--initial-version", "2.2.0.07.01"}));
        ASSERT_TRUE(lines->waitFor("BOX \"Warning\"", 10s)) << Transcript();
        program->writeLine("ok");
        ASSERT_TRUE(lines->waitFor("TEXT 1022 \"2.2.0.07.01\"", 20s)) << Transcript();
        // The hidden buttons stay out of reach, as in the window.
        program->writeLine("press Repair");
        ASSERT_TRUE(lines->waitFor("ERROR", 5s)) << Transcript();
        if (c.signal != 0) {
            const std::string pty = " -> " + sim->ptyPath();
            const auto open = ProcessFigures::descriptors(program->pid());
            EXPECT_EQ(std::count_if(open.begin(), open.end(), [&](const std::string& fd) { return fd.ends_with(pty); }), 1)
                << "the idle dialog holds the port, for its close to close";
            ::kill(program->pid(), c.signal);
        } else if (c.input != nullptr) {
            program->writeLine(c.input);
        } else {
            program->closeInput();
        }
        ASSERT_TRUE(lines->waitFor("END", 10s)) << Transcript();
        EXPECT_EQ(program->waitExit(10s), 0);
        lines->drain(2s);
        std::vector<std::string> expected = {
            "DIALOG 102 \"Ferrovane\"",
            warningLine,
            "WINDOW 102 1",
            "TEXT 1022 \"\"",
            "TEXT 1023 \" 2.4.13.03.10\"",
            "TEXT 1010 \"Ready\"",
            "TEXT 1022 \"2.2.0.07.01\"",
            "ERROR \"press Repair: button 1021 is hidden\"",
            c.end,
        };
        EXPECT_EQ(lines->transcript(), expected) << SimProcess::readFile(stderrPath.string());
        EXPECT_EQ(SimProcess::readFile(stderrPath.string()), "");
        TearDown();
    }
}

TEST_F(FerrovaneConsole, ASignalIgnoredWhenItWasStartedStaysIgnored) {
    ASSERT_NO_FATAL_FAILURE(Start({"--initial-version", "2.2.0.07.01"}, "/usr/bin/nohup"));
    ASSERT_TRUE(lines->waitFor("BOX \"Warning\"", 10s)) << Transcript();
    program->writeLine("ok");
    ASSERT_TRUE(lines->waitFor("TEXT 1022 \"2.2.0.07.01\"", 20s)) << Transcript();
    ::kill(program->pid(), SIGHUP);
    EXPECT_FALSE(lines->waitFor("END", 2s)) << "nohup asked for SIGHUP to be ignored\n" << Transcript();
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(lines->waitFor("END 2", 10s)) << Transcript();
    EXPECT_EQ(program->waitExit(10s), 0);
}

namespace {

// The shell's view of its job: the status waitpid reports for a stopped child, within the limit.
std::optional<int> StoppedBy(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG | WUNTRACED) == pid && WIFSTOPPED(status)) return WSTOPSIG(status);
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

}  // namespace

// Outside an update Ctrl-Z does what it always does: the program stops, the shell sees it stopped
// by that signal (bash: "Stopped"), and fg (SIGCONT) lets it go on where it was.
TEST_F(FerrovaneConsole, OutsideAnUpdateEachStopSignalStopsItUntilItIsContinued) {
    ASSERT_NO_FATAL_FAILURE(Start({"--initial-version", "2.2.0.07.01"}));
    ASSERT_TRUE(lines->waitFor("BOX \"Warning\"", 10s)) << Transcript();
    program->writeLine("ok");
    ASSERT_TRUE(lines->waitFor("TEXT 1022 \"2.2.0.07.01\"", 20s)) << Transcript();
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(::strsignal(signal));
        ::kill(program->pid(), signal);
        EXPECT_EQ(StoppedBy(program->pid(), 10s), signal) << "not stopped, or by another signal";
        EXPECT_EQ(ProcessFigures::state(program->pid()), 'T');
        program->writeLine("press Repair");
        EXPECT_FALSE(lines->waitFor("ERROR", 500ms)) << "a stopped program answered";
        ::kill(program->pid(), SIGCONT);
        EXPECT_TRUE(lines->waitFor("ERROR \"press Repair: button 1021 is hidden\"", 5s)) << Transcript();
        EXPECT_NE(ProcessFigures::state(program->pid()), 'T');
    }
    program->writeLine("close");
    ASSERT_TRUE(lines->waitFor("END 2", 10s)) << Transcript();
    EXPECT_EQ(program->waitExit(10s), 0);
    EXPECT_EQ(SimProcess::readFile(stderrPath.string()), "");
}

// The Update command's box names the program that holds the port; a signal while it is open
// closes the dialog only once the box is answered: END comes after the ok, never before.
TEST_F(FerrovaneConsole, ASignalWhileTheUpdateCommandsBoxIsOpenEndsTheProgramAfterTheBox) {
    int held = -1;  // this test holds the port as another program would
    ASSERT_NO_FATAL_FAILURE(Start({"--initial-version", "2.2.0.07.01"}, {}, [&] {
        held = ::open(sim->ptyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }));
    ASSERT_TRUE(lines->waitFor("BOX \"Warning\"", 10s)) << Transcript();
    program->writeLine("ok");
    ASSERT_TRUE(lines->waitFor("BOX \"Message\" \"COM2 can't be opened.\" none", 10s)) << Transcript();
    program->writeLine("ok");
    program->writeLine("press Update");
    ASSERT_TRUE(lines->waitFor("BOX \"Ferrovane\" \"Another program", 10s)) << Transcript();
    ::kill(program->pid(), SIGINT);
    EXPECT_FALSE(lines->waitFor("END", 1s)) << "the dialog ended under its open box\n" << Transcript();
    program->writeLine("ok");
    EXPECT_TRUE(lines->waitFor("END 2", 10s)) << Transcript();
    EXPECT_EQ(program->waitExit(10s), 0) << "no update was started";
    for (const std::string& line : lines->transcript()) EXPECT_NE(line.rfind("ERROR", 0), 0u) << line;
    ::close(held);
}

// Ferrovane on the console as a background job of an interactive shell: when it reads its
// terminal it stops (SIGTTIN), as every program does, and goes on in the foreground. Its signal
// thread blocks SIGTTIN, which makes such a read fail instead: that must not pass for the end of
// its input, which would answer its boxes and close it.
TEST_F(FerrovaneConsole, InTheBackgroundItStopsWhenItReadsItsTerminalAndGoesOnInTheForeground) {
    sim = std::make_unique<SimProcess>(RECEIVER_SIM_PATH, std::vector<std::string>{"--initial-version", "2.2.0.07.01"});
    ASSERT_TRUE(sim->started());
    root = std::filesystem::temp_directory_path() / ("ferrovane-root-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    ::fcntl(output[0], F_SETFD, FD_CLOEXEC);
    // Everything the child needs, made before the fork.
    std::vector<std::string> argText = {BACKGROUND_JOB_PATH, "/dev/fd/" + std::to_string(output[1]), FERROVANE_PATH,
                                        "--console"};
    std::vector<std::string> envText = {"DEVICE_COM2=" + sim->ptyPath(), "DEVICE_ROOT=" + root.string(),
                                        "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& text : argText) argv.push_back(text.data());
    for (auto& text : envText) envp.push_back(text.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int terminal = -1;
    const pid_t shell = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    LineReader program(output[0]);
    LineReader jobs(terminal);

    ASSERT_TRUE(program.waitFor("BOX \"Warning\"", 10s)) << program.transcriptText();
    // Typed at the shell's terminal: the job in the background reads it.
    ASSERT_EQ(::write(terminal, "ok\n", 3), 3);
    EXPECT_TRUE(jobs.waitFor("stopped SIGTTIN", 10s)) << jobs.transcriptText() << program.transcriptText();
    ASSERT_TRUE(program.waitFor("TEXT 1022 \"2.2.0.07.01\"", 20s)) << "the warning was not answered by the ok typed\n"
                                                                   << program.transcriptText();
    ASSERT_EQ(::write(terminal, "close\n", 6), 6);
    EXPECT_TRUE(program.waitFor("END 2", 10s)) << program.transcriptText();
    EXPECT_TRUE(jobs.waitFor("exit 0", 10s)) << jobs.transcriptText();
    for (const std::string& line : program.transcript()) EXPECT_NE(line.rfind("ERROR", 0), 0u) << line;
    ::waitpid(shell, nullptr, 0);
    ::close(output[0]);
    ::close(terminal);
}
