// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver-sim program on a real pseudo-terminal, in real time (kept short: about 13 s).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "SimTestSupport.h"
#include "updatefiles/SRecordWriter.h"

extern char** environ;

using namespace simtest;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The program, started with arguments; stopped with SIGTERM when the test ends.
class SimProcess {
public:
    // Stdout goes through a pipe: the child gets its write end as fd 1 and drops the read end. If
    // pipe() fails, both fds stay at -1 and started() reports false. Stderr is inherited
    // unchanged.
    explicit SimProcess(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // posix_spawn does no PATH search, so RECEIVER_SIM_PROGRAM must be a usable path; it also
        // serves as argv[0].
        std::vector<std::string> all = {RECEIVER_SIM_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers refer into `all`, which outlives the spawn call, so argv stays valid while
        // it is used.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its copy of the write end so that reads on stdout_ see end-of-file
        // once the child exits, instead of waiting forever.
        close(out[1]);
        stdout_ = out[0];
    }
    // stop() runs only while a child is still unreaped, so a test that already called stop() does
    // not signal the process twice.
    ~SimProcess() {
        if (pid_ > 0) stop();
        if (stdout_ >= 0) close(stdout_);
    }
    // The first line of stdout, without its LF ("" after 5 s).
    std::string firstLine() {
        // Reads one byte at a time so nothing after the first LF is taken out of the pipe.
        std::string line;
        const auto end = Clock::now() + std::chrono::seconds(5);
        char c;
        while (Clock::now() < end) {
            pollfd p{stdout_, POLLIN, 0};
            // The 100 ms poll timeout lets the loop re-check the 5 s deadline even when the
            // program prints nothing.
            if (poll(&p, 1, 100) <= 0) continue;
            // End-of-file or a read error ends the wait early and gives "", the same result as a
            // timeout.
            if (read(stdout_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return "";
    }
    // SIGTERM, then the exit status (-1 when it did not exit normally within 5 s).
    int stop() {
        // After SIGTERM, the child is polled with WNOHANG every 10 ms. If it has not exited within
        // 5 s, it is killed and reaped with a blocking wait so no zombie is left. Death by a
        // signal also gives -1, so a test expecting 0 needs a clean exit on SIGTERM.
        kill(pid_, SIGTERM);
        const auto end = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (Clock::now() < end) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

// Opens the pty slave as the host side of the line. O_NOCTTY keeps it from becoming the test's
// controlling terminal. O_NONBLOCK makes read() return at once, so callers rely on poll() for
// waiting.
int openRaw(const std::string& path, speed_t speed) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode turns off all line-discipline translation, so bytes arrive exactly as the program
    // wrote them. Without it an LF could come back as CR LF, which the NMEA check in the first
    // test watches for.
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    // The rate set here on the slave is what the program sees as the host rate, as its trace's
    // "host rate" lines show.
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Changes only the rate and keeps raw mode and every other setting. TCSANOW applies it at once,
// without waiting for pending output.
void setSpeed(int fd, speed_t speed) {
    termios t{};
    tcgetattr(fd, &t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
}

// Reads for up to ms; stops early once stopWhen(bytes so far) holds.
template <typename Stop>
std::string readFor(int fd, int ms, Stop stopWhen) {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end && !stopWhen(got)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(PtyProgram, VersionLineAt4800WithinTenSecondsAndNoValidLineAtAWrongRate) {
    // Each directory is named after the test process id, so parallel runs do not share the link or
    // the trace.
    const fs::path dir = fs::temp_directory_path() / ("sim-pty-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path link = dir / "com2";
    const fs::path trace = dir / "trace.txt";
    SimProcess sim({"--link", link.string(), "--trace", trace.string()});
    ASSERT_TRUE(sim.started());
    const std::string first = sim.firstLine();
    // rfind(prefix, 0) == 0 is a starts-with test. substr(4) drops "PTY ", which leaves the slave
    // path that the link must point at.
    ASSERT_EQ(first.rfind("PTY /dev/pts/", 0), 0u) << first;
    EXPECT_EQ(fs::read_symlink(link).string(), first.substr(4));

    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the power-up line is gone
    const int fd = openRaw(link.string(), B4800);
    ASSERT_GE(fd, 0);
    const auto opened = Clock::now();
    auto hasVersionLine = [](const std::string& bytes) {
        for (const auto& line : linesOf(bytes)) {
            if (isVersionLine(line)) return true;
        }
        return false;
    };
    // Stops as soon as a version line appears, so the elapsed time below measures how long the
    // first one took after the port was opened.
    const std::string got = readFor(fd, 10'000, hasVersionLine);
    const auto seconds = std::chrono::duration<double>(Clock::now() - opened).count();
    ASSERT_TRUE(hasVersionLine(got)) << got;
    EXPECT_LT(seconds, 10.0);
    std::string version;
    for (const auto& line : linesOf(got)) {
        // Only lines starting with '$' are checked, because the data read can begin in the middle
        // of a sentence.
        if (line[0] == '$') {
            EXPECT_TRUE(isValidNmeaLine(line)) << line;  // no LF turned into CR LF
        }
        if (isVersionLine(line)) version = line;
    }
    EXPECT_EQ(versionTextOf(version), "2.3.2.01.07");

    // With the host at 9600 and the receiver still at 4800, the wait lets the program take up the
    // new rate. The flush then drops bytes that were already read at 4800.
    setSpeed(fd, B9600);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tcflush(fd, TCIFLUSH);
    const std::string wrong = readFor(fd, 1500, [](const std::string&) { return false; });
    EXPECT_GT(wrong.size(), 100u);  // GGA every second, garbled and doubled
    EXPECT_EQ(wrong.find('$'), std::string::npos);
    EXPECT_EQ(wrong.find('\n'), std::string::npos);
    close(fd);

    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    const std::string text = fileText(trace);
    // The trace must record the rate change, a receiver-to-host line giving the rate, the bytes in
    // hex and their text, and the port closing.
    EXPECT_NE(text.find("--- host rate 4800 -> 9600"), std::string::npos);
    EXPECT_NE(text.find(" R>H   4800  24 50 53 52 46 54 58 54 2C 56 65 72 73 69 6F 6E  $PSRFTXT,Version"),
              std::string::npos);
    EXPECT_NE(text.find("--- host port closed"), std::string::npos);
    fs::remove_all(dir);
}

TEST(PtyProgram, AnAnswerNeverComesBeforeTheWireCouldCarryRecordAndAnswer) {
    SimProcess sim({"--start-loader"});
    const std::string first = sim.firstLine();
    ASSERT_EQ(first.rfind("PTY ", 0), 0u);
    const int fd = openRaw(first.substr(4), B115200);
    ASSERT_GE(fd, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // One byte on the wire is 10 bits, start + 8 data + stop. 52 bytes (a 48-byte record plus the
    // 4-byte "SA" CR LF) × 10 bits × 1e9 ns / 115200 baud ≈ 4.51 ms. That is the least time the
    // paced program may take between the write and the answer.
    const auto wire = std::chrono::nanoseconds(52 * 10'000'000'000ll / 115200);  // 48 bytes out, "SA" CR LF back
    for (uint32_t i = 0; i < 20; ++i) {
        const std::vector<uint8_t> data(16, static_cast<uint8_t>(i));
        // Each S3 record carries 16 bytes of value i at address i*16. The size check guards the 48
        // bytes assumed in `wire`.
        const std::string record = updatefiles::SRecordWriter::record('3', i * 16, data.data(), data.size());
        ASSERT_EQ(record.size(), 48u);
        const auto t0 = Clock::now();
        ASSERT_EQ(write(fd, record.data(), record.size()), 48);
        // Reading stops at the first LF, so the time also covers the answer's own bytes.
        const std::string answer = readFor(fd, 2000, [](const std::string& got) { return got.find('\n') != std::string::npos; });
        const auto took = Clock::now() - t0;
        EXPECT_EQ(answer, "SA\r\n") << i;
        EXPECT_GE(took, wire) << i;
    }
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(PtyProgram, QuietAfterReturnAnswersTheSwitchToNmeaThenFallsSilent) {
    // --no-pacing is given here, so the timing checks below depend on the quiet period and the
    // output schedule, not on wire pacing.
    SimProcess sim({"--start-binary", "115200", "--quiet-after-return-ms", "1000", "--no-pacing"});
    const std::string first = sim.firstLine();
    ASSERT_EQ(first.rfind("PTY ", 0), 0u);
    const int fd = openRaw(first.substr(4), B115200);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, SwitchToNmeaFrame.data(), SwitchToNmeaFrame.size()),
              static_cast<ssize_t>(SwitchToNmeaFrame.size()));
    const auto switched = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the frame is read at 115200
    // The switch frame goes to NMEA at 4800, so the host must follow. Changing the rate earlier
    // would garble the frame itself.
    setSpeed(fd, B4800);
    // Its first output comes 200 ms after the switch: the announcement, then the version line.
    const std::string answer = readFor(fd, 1000, [](const std::string& got) {
        const size_t lf = got.find('\n');
        return lf != std::string::npos && got.find('\n', lf + 1) != std::string::npos;
    });
    EXPECT_EQ(answer.rfind("$PSRFTXT,Simulated receiver:", 0), 0u) << answer;
    EXPECT_NE(answer.find("\n$PSRFTXT,Version:"), std::string::npos) << answer;
    // GGA would follow every second; from 1 s after the switch on nothing comes.
    std::this_thread::sleep_for(switched + std::chrono::milliseconds(700) - Clock::now());
    tcflush(fd, TCIFLUSH);
    EXPECT_EQ(readFor(fd, 2000, [](const std::string&) { return false; }), "");
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(PtyProgram, HangUpClosesTheMaster) {
    SimProcess sim({"--hang-up-after-ms", "300", "--no-pacing"});
    const std::string first = sim.firstLine();
    ASSERT_EQ(first.rfind("PTY ", 0), 0u);
    const int fd = openRaw(first.substr(4), B4800);
    ASSERT_GE(fd, 0);
    const auto end = Clock::now() + std::chrono::seconds(3);
    bool hungUp = false;
    while (!hungUp && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // poll's result is not checked, because the revents and the read below decide the outcome
        // either way.
        poll(&p, 1, 20);
        if (p.revents & (POLLHUP | POLLERR)) hungUp = true;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // On a pty slave whose master is gone, read gives 0 or fails with EIO. EAGAIN only means
        // no data yet and keeps the loop going.
        if (n == 0 || (n < 0 && errno == EIO)) hungUp = true;
    }
    EXPECT_TRUE(hungUp);
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(PtyProgram, HangUpAtARecordComesBeforeItsAnswerAndTakesTheLink) {
    const fs::path dir = fs::temp_directory_path() / ("sim-hangup-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path link = dir / "com2";
    SimProcess sim({"--start-loader", "--no-pacing", "--hang-up-after-record", "2", "--link", link.string()});
    ASSERT_EQ(sim.firstLine().rfind("PTY ", 0), 0u);
    const int fd = openRaw(link.string(), B115200);
    ASSERT_GE(fd, 0);
    // 32 bytes give at least the two records used here. Only the first is answered before the
    // hang-up set for record 2.
    const std::vector<std::string> records = updatefiles::SRecordWriter::records(std::vector<uint8_t>(32, 7));
    auto send = [fd](const std::string& record) {
        return write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    };
    ASSERT_TRUE(send(records[0]));
    EXPECT_EQ(readFor(fd, 2000, [](const std::string& got) { return got.ends_with("\n"); }), "SA\r\n");
    ASSERT_TRUE(send(records[1]));
    std::string answer;
    bool hungUp = false;
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (!hungUp && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        char buffer[64];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) answer.append(buffer, static_cast<size_t>(n));
        // Any bytes received before the hang-up are kept in `answer`, which must stay empty: the
        // hang-up has to come before the second record's "SA" line.
        hungUp = n == 0 || (n < 0 && errno == EIO);
    }
    EXPECT_TRUE(hungUp);
    EXPECT_EQ(answer, "") << "the second record's answer never left";
    // symlink_status, unlike exists on the link itself, also sees a link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the line's name went with it";
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
    fs::remove_all(dir);
}

// Runs the program to its end (it fails at start-up, or only prints) with standard error in a file.
int exitStatusOf(const std::vector<std::string>& args, const std::string& stderrPath,
                 const std::string& stdoutPath = "/dev/null") {
    std::vector<std::string> all = {RECEIVER_SIM_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PtyProgram, BadArgumentsExitWithTwo) {
    const fs::path err = fs::temp_directory_path() / ("sim-args-" + std::to_string(getpid()));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown argument: --bogus"},
        {{"--refuse-record"}, "--refuse-record needs a value"},
        {{"--baud-after-update"}, "--baud-after-update needs a value"},
        {{"--start-binary", "1234"}, "--start-binary: unknown rate 1234"},
        {{"--start-nmea", "4801"}, "--start-nmea: unknown rate 4801"},
        {{"--hang-up-after-ms", "12x"}, "--hang-up-after-ms: not a number: 12x"},
        {{"--hang-up-after-record", "0"}, "--hang-up-after-record: record numbers start at 1"},
        {{"--quiet-after-return-ms", "soon"}, "--quiet-after-return-ms: not a number: soon"},
        {{"--quiet-after-return-ms", "0"}, "--quiet-after-return-ms: give 1 or more"},
        {{"--silent", "leftover"}, "unknown argument: leftover"},
        {{"--version", "2.2.0.07.01"}, "unknown argument: 2.2.0.07.01"},  // the initial version has its own name
    };
    // Every message must look exactly like "receiver-sim: <message>" followed by this hint and one
    // LF, with exit status 2.
    const std::string usage = "; usage: receiver-sim [OPTION]... (receiver-sim --help lists them)\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // One file path serves every case. O_TRUNC in exitStatusOf clears it before each run, so
        // fileText reads only that case's output.
        EXPECT_EQ(exitStatusOf(c.args, err.string()), 2);
        const std::string said = fileText(err);
        EXPECT_EQ(said, std::string("receiver-sim: ") + c.message + usage);
    }
    fs::remove(err);
}

TEST(PtyProgram, HelpAndVersionPrintOnStandardOutputAndExitWithZero) {
    const fs::path out = fs::temp_directory_path() / ("sim-help-out-" + std::to_string(getpid()));
    const fs::path err = fs::temp_directory_path() / ("sim-help-err-" + std::to_string(getpid()));
    EXPECT_EQ(exitStatusOf({"--help"}, err.string(), out.string()), 0);
    EXPECT_EQ(fileText(out).rfind("usage: receiver-sim [OPTION]...\n", 0), 0u) << fileText(out);
    for (const char* option : {"--initial-version TEXT", "--no-pacing", "--help", "--version ", "Exit status"})
        EXPECT_NE(fileText(out).find(option), std::string::npos) << option;
    EXPECT_EQ(fileText(err), "");
    // --no-pacing comes first to show that --version still prints and exits 0 after another
    // option. The output must be one line of at least "receiver-sim " plus some version text.
    EXPECT_EQ(exitStatusOf({"--no-pacing", "--version"}, err.string(), out.string()), 0);
    const std::string version = fileText(out);
    EXPECT_EQ(version.rfind("receiver-sim ", 0), 0u) << version;
    EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 1) << version;
    EXPECT_GT(version.size(), std::string("receiver-sim \n").size());
    EXPECT_EQ(fileText(err), "");
    fs::remove(out);
    fs::remove(err);
}

TEST(PtyProgram, ALinkReplacesOnlyALinkAndIsRemovedOnlyWhileItIsStillOurs) {
    const fs::path dir = fs::temp_directory_path() / ("sim-link-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path link = dir / "com2";
    const fs::path err = dir / "stderr.txt";

    // Someone's file stands there: refused, and left as it was.
    { std::ofstream(link) << "keep me"; }
    // A regular file at the link path makes the start fail with status 1, and its content must
    // stay as it was.
    EXPECT_EQ(exitStatusOf({"--link", link.string()}, err.string()), 1);
    EXPECT_NE(fileText(err).find("exists and is not a symbolic link"), std::string::npos) << fileText(err);
    EXPECT_EQ(fileText(link), "keep me");
    fs::remove(link);

    // A stale link is replaced; at exit the link goes only while it still points at this pty.
    fs::create_symlink("/dev/pts/does-not-exist", link);
    {
        SimProcess sim({"--link", link.string(), "--no-pacing"});
        const std::string first = sim.firstLine();
        ASSERT_EQ(first.rfind("PTY ", 0), 0u);
        EXPECT_EQ(fs::read_symlink(link).string(), first.substr(4));
        EXPECT_EQ(sim.stop(), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    }
    {
        SimProcess sim({"--link", link.string(), "--no-pacing"});
        ASSERT_EQ(sim.firstLine().rfind("PTY ", 0), 0u);
        // The link is swapped while the program runs. At stop it must see that the link no longer
        // names its own pty and leave the new one in place.
        fs::remove(link);
        fs::create_symlink("/dev/pts/another-simulator", link);  // taken over meanwhile
        EXPECT_EQ(sim.stop(), 0);
        EXPECT_EQ(fs::read_symlink(link).string(), "/dev/pts/another-simulator");
    }
    fs::remove_all(dir);
}

TEST(PtyProgram, AFlashFileThatCannotBeWrittenStopsTheStart) {
    const fs::path dir = fs::temp_directory_path() / ("sim-flash-" + std::to_string(getpid()));
    fs::remove_all(dir);
    // A directory sitting at the temporary image path makes creating that file fail, so the start
    // must stop with status 1 and name the path.
    fs::create_directories(dir / "flash.bin.tmp");  // where the image would be written first
    const fs::path err = dir / "stderr.txt";
    EXPECT_EQ(exitStatusOf({"--flash", (dir / "flash.bin").string()}, err.string()), 1);
    EXPECT_NE(fileText(err).find("receiver-sim: flash file cannot be written: cannot create " +
                                 (dir / "flash.bin.tmp").string()),
              std::string::npos)
        << fileText(err);
    // A flash file in a folder that does not exist must also stop the start with status 1.
    EXPECT_EQ(exitStatusOf({"--flash", (dir / "no-such-folder" / "flash.bin").string()}, err.string()), 1);
    fs::remove_all(dir);
}

TEST(PtyProgram, AHostRateTheReceiverDoesNotSpeakCarriesNothingReadable) {
    const fs::path dir = fs::temp_directory_path() / ("sim-rate-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path trace = dir / "trace.txt";
    SimProcess sim({"--trace", trace.string()});
    const std::string first = sim.firstLine();
    ASSERT_EQ(first.rfind("PTY ", 0), 0u);
    // Each rate gets a fresh open of the slave, and a 50 ms pause separates each close from the
    // next open. The trace must list the first and last rates and must contain no "SiRF binary"
    // entry.
    for (const speed_t speed : {B300, B460800, B921600}) {
        SCOPED_TRACE(speed);
        const int fd = openRaw(first.substr(4), speed);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, BinaryModeSentence.data(), BinaryModeSentence.size()),
                  static_cast<ssize_t>(BinaryModeSentence.size()));
        const std::string got = readFor(fd, 1300, [](const std::string&) { return false; });
        EXPECT_EQ(got.find('$'), std::string::npos);
        EXPECT_EQ(got.find('\n'), std::string::npos);
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(sim.stop(), 0);
    const std::string text = fileText(trace);
    EXPECT_NE(text.find("--- host rate 300"), std::string::npos);
    EXPECT_NE(text.find("-> 921600"), std::string::npos);
    EXPECT_EQ(text.find("SiRF binary"), std::string::npos) << "a command got through at a foreign rate";
    fs::remove_all(dir);
}
