// SPDX-License-Identifier: GPL-2.0-or-later
// The platform layer on the host: the seconds clock's steps, device-name mapping, and the termios serial device over a real
// pseudo-terminal (exclusive open, raw bytes, line settings, time-outs, a vanishing other end).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/HostServices.h"
#include "tests/support/ScopedEnv.h"
#include "platform/DeviceNames.h"
#include "platform/Text.h"
#include "platform/posix/TermiosSerialDevice.h"

namespace {

using testing_support::ScopedEnv;

// A real pseudo-terminal pair: the device under test opens the slave path, and the test reads and
// writes the master descriptor as the far end.
class PtyPair : public ::testing::Test {
protected:
    void SetUp() override {
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        // The line is put in raw mode from the master side, so no echo or byte translation affects
        // what the tests send through it. MasterSeesSpeed relies on the master reporting the
        // settings the device sets.
        termios tio{};
        tcgetattr(master, &tio);
        cfmakeraw(&tio);
        tcsetattr(master, TCSANOW, &tio);
        uint32_t error = 0;
        port = platform::TermiosSerialDevice::open(path, error);
        ASSERT_TRUE(port) << error;
        ::close(slave);  // the device holds its own descriptor
    }
    void TearDown() override {
        // The device is closed before the master, so it never closes on a pair whose other end has
        // already gone.
        port.reset();
        if (master >= 0) ::close(master);
    }
    speed_t MasterSeesSpeed() {
        termios tio{};
        tcgetattr(master, &tio);
        return cfgetospeed(&tio);
    }

    int master = -1, slave = -1;
    std::string path;
    std::unique_ptr<platform::TermiosSerialDevice> port;
};

}  // namespace

// A program that forgot to put its services in place must not run on the wrong ones: it says
// which and ends. The message boxes alone go to standard error, so that none is lost.
TEST(Services, ARoleWithNothingInstalledIsNamedAndEndsTheProgram) {
    // The threadsafe style runs each death test in a fresh run of the test binary, so the dying
    // child does not share state with the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* legend;
        std::function<void()> ask;
        const char* named;
    } roles[] = {
        {"serial ports", [] { platform::serialPorts(); }, "no serial port service installed"},
        {"clock", [] { platform::clock(); }, "no clock service installed"},
        {"files", [] { platform::files(); }, "no file service installed"},
        {"resources", [] { platform::resources(); }, "no resource service installed"},
        {"processes", [] { platform::processes(); }, "no process service installed"},
        {"power", [] { platform::power(); }, "no power service installed"},
        {"threads", [] { platform::threads(); }, "no thread service installed"},
        {"port users", [] { platform::portUsers(); }, "no port user service installed"},
    };
    // An empty install leaves every role unset. Each role dies with a message naming itself,
    // except message boxes and choices, which fall back to their standard-error versions.
    platform::install({});
    for (const auto& role : roles) EXPECT_DEATH(role.ask(), role.named) << role.legend;
    EXPECT_EQ(&platform::messageBoxes(), &platform::stderrMessageBoxes());
    EXPECT_EQ(&platform::choices(), &platform::stderrChoices());
    // The host services are reinstalled, so later tests do not run against the empty install.
    platform::installHostServices();
}

TEST(Services, TheHostsAreInstalledWithWhatATestPutsInTheirPlace) {
    struct StoppedClock : platform::Clock {
        uint32_t secondsNow() override { return 7; }
        uint32_t millisecondsToNextSecond() override { return 1000; }
        void sleepMilliseconds(uint32_t) override {}
    } stopped;
    // Only the clock is replaced, and every role left out of the initialiser gets the host's own
    // service.
    platform::installHostServices({.clock = &stopped});
    EXPECT_EQ(&platform::clock(), &stopped);
    EXPECT_EQ(&platform::serialPorts(), &platform::hostSerialPorts());
    EXPECT_EQ(&platform::files(), &platform::hostFiles());
    EXPECT_EQ(&platform::portUsers(), &platform::hostPortUsers());
    EXPECT_EQ(&platform::messageBoxes(), &platform::stderrMessageBoxes());
    // A reinstall with no arguments also drops the test's clock.
    platform::installHostServices();
    EXPECT_EQ(&platform::clock(), &platform::hostClock());
}

// millisecondsToNextSecond is always between 1 and 1000. Sleeping that long must move secondsNow
// by exactly one, within 100 ms of wall time. Only three rounds that fall clear of the step are
// counted.
TEST(HostClock, SleepingToTheNextStepLandsJustAfterIt) {
    platform::Clock& clock = platform::hostClock();
    for (int round = 0; round < 3;) {
        const auto wallBefore = std::chrono::steady_clock::now();
        const uint32_t before = clock.secondsNow();
        const uint32_t ms = clock.millisecondsToNextSecond();
        ASSERT_GE(ms, 1u);
        ASSERT_LE(ms, 1000u);
        // Two readings that may straddle a step say nothing: try again a little later.
        if (ms < 5 || ms > 995) {
            clock.sleepMilliseconds(10);
            continue;
        }
        clock.sleepMilliseconds(ms);
        // The step has come, and not a whole second more.
        EXPECT_EQ(clock.secondsNow(), before + 1) << "round " << round;
        EXPECT_LT(std::chrono::steady_clock::now() - wallBefore, std::chrono::milliseconds(ms + 100));
        ++round;
    }
}

// "COMn:" maps to /dev/ttyS(n-1), in either letter case. The colon is required, and COM0 or a
// non-digit gives "". DEVICE_COMn overrides only that one port, so DEVICE_COM2 is cleared first to
// keep the outside environment out.
TEST(DeviceNames, ComPortsMapToHostDevices) {
    ScopedEnv clear2("DEVICE_COM2", nullptr);
    struct Case {
        const wchar_t* name;
        const char* host;
    } cases[] = {
        {L"COM1:", "/dev/ttyS0"}, {L"COM2:", "/dev/ttyS1"}, {L"com10:", "/dev/ttyS9"},
        {L"COM2", ""},            {L"COM0:", ""},           {L"LPT1:", ""}, {L"COMx:", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::hostSerialPath(c.name), c.host) << platform::toUtf8(c.name);
    ScopedEnv set2("DEVICE_COM2", "/dev/ttyUSB0");
    EXPECT_EQ(platform::hostSerialPath(L"COM2:"), "/dev/ttyUSB0");
    EXPECT_EQ(platform::hostSerialPath(L"COM3:"), "/dev/ttyS2");
}

// Backslashes become slashes and a leading backslash is optional. The pid in the folder's name
// keeps runs of the test apart.
TEST(DeviceNames, RootFolderNamesResolveWithOrWithoutBackslash) {
    // The root is made when first resolved: a private one, removed afterwards.
    const std::string folder = (std::filesystem::temp_directory_path() /
                                ("device-names-" + std::to_string(::getpid()))).string();
    ScopedEnv root("DEVICE_ROOT", folder.c_str());
    EXPECT_EQ(platform::hostFilePath(L"dlgsp2.bin"), folder + "/dlgsp2.bin");
    EXPECT_EQ(platform::hostFilePath(L"\\dlgsp2.bin"), folder + "/dlgsp2.bin");
    EXPECT_EQ(platform::hostFilePath(L"\\My Documents\\a.s"), folder + "/My Documents/a.s");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::filesystem::remove_all(folder);
}

// The root is chosen in this order: a non-empty DEVICE_ROOT, then an absolute XDG_DATA_HOME
// followed by "/device-root", then HOME followed by "/.local/share/device-root". Each resolve
// creates the folder.
TEST(DeviceNames, RootFolderDefaultsFollowXdgDataHome) {
    const std::string base = (std::filesystem::temp_directory_path() /
                              ("device-root-default-" + std::to_string(::getpid()))).string();
    const std::string home = base + "/home", xdg = base + "/xdg";
    struct Case {
        const char* legend;
        const char* deviceRoot;
        const char* xdgDataHome;
        std::string expected;
    };
    const std::string deviceRoot = base + "/chosen", xdgRoot = xdg + "/device-root",
                      homeRoot = home + "/.local/share/device-root";
    const Case cases[] = {
        {"DEVICE_ROOT wins over XDG_DATA_HOME", deviceRoot.c_str(), xdg.c_str(), deviceRoot},
        {"XDG_DATA_HOME set: device-root in it", nullptr, xdg.c_str(), xdgRoot},
        {"an empty DEVICE_ROOT is not set", "", xdg.c_str(), xdgRoot},
        {"XDG_DATA_HOME unset: under HOME", nullptr, nullptr, homeRoot},
        {"XDG_DATA_HOME empty: under HOME", nullptr, "", homeRoot},
        {"a relative XDG_DATA_HOME is ignored", nullptr, "relative/data", homeRoot},
    };
    // HOME points inside the test's own folder, so the fallback never touches the real home.
    ScopedEnv homeVariable("HOME", home.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // A null value unsets the variable. Both variables return to their earlier values at the
        // end of each case.
        ScopedEnv root("DEVICE_ROOT", c.deviceRoot), data("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(platform::hostRootFolder(), c.expected);
        EXPECT_EQ(platform::hostFilePath(L"\\dlgsp2.bin"), c.expected + "/dlgsp2.bin");
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
        // A relative XDG_DATA_HOME must be ignored entirely, without creating a folder relative to
        // the working directory.
        EXPECT_FALSE(std::filesystem::exists("relative"));
        // Everything is removed after each case, so the next case's is_directory check proves that
        // the folder was made anew.
        std::filesystem::remove_all(base);
    }
}

// While the fixture's device has the path open, a second open is refused with EBUSY. A missing
// path gives ENOENT, and once the first device is closed the path opens again.
TEST_F(PtyPair, OpenIsExclusiveEvenForRootAndReportsErrno) {
    uint32_t error = 0;
    EXPECT_FALSE(platform::TermiosSerialDevice::open(path, error));
    EXPECT_EQ(error, uint32_t{EBUSY});
    EXPECT_FALSE(platform::TermiosSerialDevice::open("/dev/does-not-exist", error));
    EXPECT_EQ(error, uint32_t{ENOENT});
    port.reset();
    // The device opened here is a temporary and closes at once, so TearDown has only the master to
    // close.
    EXPECT_TRUE(platform::TermiosSerialDevice::open(path, error));
}

TEST_F(PtyPair, BytesPassUnchangedBothWays) {
    // The length is given explicitly because the bytes include a NUL: 8 bytes for "$GPGGA\r\n" and
    // 5 more make 13. They include control bytes and a bare LF, which must all arrive unchanged.
    const std::string bytes("$GPGGA\r\n\x00\xff\x11\x13\n", 13);
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The third field sets how long a read waits, as AReadTimesOutWithAShortCountNotAnError shows.
    ASSERT_TRUE(port->setTimeouts({0, 0, 1000, 0, 1000}));
    char in[64];
    uint32_t count = 0;
    ASSERT_TRUE(port->read(in, static_cast<uint32_t>(bytes.size()), count));
    EXPECT_EQ(std::string(in, count), bytes);

    uint32_t written = 0;
    ASSERT_TRUE(port->write("A\nB", 3, written));
    EXPECT_EQ(written, 3u);
    char out[8];
    // The short sleep gives the written bytes time to reach the master before its blocking read.
    usleep(20000);
    EXPECT_EQ(::read(master, out, sizeof out), 3);  // no CR added before the LF
    EXPECT_EQ(std::string(out, 3), "A\nB");
}

// The rate must reach the line, where the master sees B57600. The whole record must read back
// equal, including fields the line itself does not hold, such as the high flag bits, xonLimit and
// evtChar. A rate the line lacks, or one and a half stop bits, makes setLineSettings fail.
TEST_F(PtyPair, LineSettingsReachTheLineAndTheRestIsKept) {
    platform::LineSettings s;
    ASSERT_TRUE(port->getLineSettings(s));
    s.baudRate = 57600;
    s.flags = 0xFFFF0000u | 0x1017u;
    s.xonLimit = 7;
    s.evtChar = 0x7E;
    ASSERT_TRUE(port->setLineSettings(s));
    EXPECT_EQ(MasterSeesSpeed(), B57600);
    termios tio{};
    tcgetattr(master, &tio);
    platform::LineSettings back;
    ASSERT_TRUE(port->getLineSettings(back));
    EXPECT_EQ(back, s);

    s.baudRate = 12345;  // no such rate on this line
    EXPECT_FALSE(port->setLineSettings(s));
    s.baudRate = 4800;
    s.stopBits = platform::StopBits::OneAndHalf;
    EXPECT_FALSE(port->setLineSettings(s));
}

TEST_F(PtyPair, AReadTimesOutWithAShortCountNotAnError) {
    // With nothing to read, a 150 ms wait ends with true and a count of 0. The count starts at 9
    // to prove that the read sets it.
    ASSERT_TRUE(port->setTimeouts({0, 0, 150, 0, 1000}));
    char c;
    uint32_t count = 9;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->read(&c, 1, count));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(count, 0u);
    EXPECT_GE(ms, 140);
    EXPECT_LT(ms, 1000);

    // ReturnImmediately makes a read with nothing waiting return at once, still with true and 0.
    ASSERT_TRUE(port->setTimeouts({platform::Timeouts::ReturnImmediately, 0, 0, 10, 1000}));
    EXPECT_TRUE(port->read(&c, 1, count));
    EXPECT_EQ(count, 0u);
}

// A pseudo-terminal has no modem lines, so DTR and RTS are refused, while queue sizing and
// discarding still succeed.
TEST_F(PtyPair, ModemLinesAreRefusedOnAPseudoTerminal) {
    EXPECT_FALSE(port->setDtr(true));
    EXPECT_FALSE(port->setRts(false));
    EXPECT_TRUE(port->setQueueSizes(4096, 4096));
    EXPECT_TRUE(port->discardQueues(true, true));
}

// A write returns once the kernel holds its bytes. The port is closed right after the last
// record of a transfer, queues discarded first: what the write took must still go out. The other
// end reads nothing until the port is closed, so half of the bytes are still on their way then.
TEST_F(PtyPair, DiscardingTheQueuesDropsWhatCameInButNotWhatWasWritten) {
    // The "stale" bytes wait unread in the device's input queue until discardQueues drops them.
    ASSERT_EQ(::write(master, "stale", 5), 5);
    const std::string sent(8192, 'S');
    uint32_t written = 0;
    ASSERT_TRUE(port->setTimeouts({0, 0, 1000, 0, 1000}));
    ASSERT_TRUE(port->write(sent.data(), static_cast<uint32_t>(sent.size()), written));
    ASSERT_EQ(written, sent.size());

    EXPECT_TRUE(port->discardQueues(true, true));
    char c;
    uint32_t count = 9;
    ASSERT_TRUE(port->setTimeouts({0, 0, 200, 0, 1000}));
    EXPECT_TRUE(port->read(&c, 1, count));
    EXPECT_EQ(count, 0u) << "what came in and was not read is gone";
    // Closing the device must not cut off the bytes that the write already handed to the kernel.
    port.reset();

    std::string got;
    char buffer[4096];
    // The loop drains the master until 20 polls in a row of 10 ms each find nothing, which is
    // about 200 ms of quiet.
    for (int quiet = 0; quiet < 20;) {
        pollfd p{master, POLLIN, 0};
        // The other end's read blocks: read only what poll says is there (or its hang-up).
        const ssize_t n = ::poll(&p, 1, 10) > 0 ? ::read(master, buffer, sizeof buffer) : 0;
        if (n > 0) {
            got.append(buffer, static_cast<size_t>(n));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    EXPECT_EQ(got.size(), sent.size()) << "every byte the write took reached the other end";
}

// With the master gone, the read fails long before its 5000 ms wait, and so do the write and a
// second read. The event mask that was accepted before is then refused.
TEST_F(PtyPair, AVanishedOtherEndFailsReadsAndWritesWithoutHanging) {
    ASSERT_TRUE(port->setTimeouts({0, 0, 5000, 0, 1000}));
    EXPECT_TRUE(port->setEventMask(platform::SerialEvent::ReceiveChar));
    ::close(master);
    // Setting master to -1 keeps TearDown from closing the descriptor a second time.
    master = -1;
    char c;
    uint32_t count = 0;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(port->read(&c, 1, count));
    uint32_t written = 0;
    EXPECT_FALSE(port->write("x", 1, written));
    EXPECT_FALSE(port->read(&c, 1, count));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_FALSE(port->setEventMask(platform::SerialEvent::None)) << "the device is gone";
}

namespace {

// Stands in for a UART's modem lines and output queue; records every call it gets.
class FakeUart : public platform::TtyDriver {
public:
    struct Call {
        std::string what;  // "raise", "lower", "outq", "discard"
        int value = 0;     // TIOCM_* bits, or the queue count reported
        bool operator==(const Call&) const = default;
    };
    // Records every call before failing, so the calls are visible even when modemError makes it
    // return -1 with that errno.
    int setModemBits(int, bool raise, int bits) override {
        calls.push_back({raise ? "raise" : "lower", bits});
        if (modemError) {
            errno = modemError;
            return -1;
        }
        return 0;
    }
    // Gives the queued values in order and then stuckAt on every later call. For example, queue
    // {32, 9} with stuckAt 0 answers 32, 9, 0, 0 and so on.
    int outputQueued(int, int& bytes) override {
        bytes = queue.empty() ? stuckAt : queue.front();
        if (!queue.empty()) queue.erase(queue.begin());
        calls.push_back({"outq", bytes});
        return 0;
    }
    int discardOutput(int) override {
        calls.push_back({"discard", 0});
        return 0;
    }
    // Keeps only the raise and lower calls, so a test of the modem lines ignores queue polling.
    std::vector<Call> modemCalls() const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == "raise" || c.what == "lower") out.push_back(c);
        return out;
    }

    std::vector<Call> calls;
    int modemError = 0;
    std::vector<int> queue;  // successive TIOCOUTQ answers, then stuckAt
    int stuckAt = 0;
};

// The device is reopened on the same pty with the fake driver. The fixture's device is reset
// first, because a second open would fail with EBUSY.
class UartOnPty : public PtyPair {
protected:
    void SetUp() override {
        PtyPair::SetUp();
        port.reset();
        uint32_t error = 0;
        port = platform::TermiosSerialDevice::open(path, error, &uart);
        ASSERT_TRUE(port) << error;
    }
    // Starts from the device's current record and changes only the rate and the flags.
    bool Apply(uint32_t flags, uint32_t baud = 115200) {
        platform::LineSettings s;
        port->getLineSettings(s);
        s.baudRate = baud;
        s.flags = flags;
        return port->setLineSettings(s);
    }
    FakeUart uart;
};

}  // namespace

// modemLinesFor splits the settings word into a mask of lines to raise and a mask to lower. Bits
// 15 and above are ignored, so 0xFFFF8001 maps like 0x0001.
TEST(ModemLines, TheSettingsWordSaysWhichLinesGoUpAndWhichDown) {
    using Lines = platform::TermiosSerialDevice::ModemLines;
    struct Case {
        const char* legend;
        uint32_t flags;
        Lines lines;
    } cases[] = {
        {"GpsPort: DTR off, RTS off", 0x0001, {0, TIOCM_DTR | TIOCM_RTS}},
        {"CSerialLink: DTR on, RTS on, CTS flow", 0x1017, {TIOCM_DTR | TIOCM_RTS, 0}},
        {"ResetGpsModule: DTR on, RTS off", 0x0093, {TIOCM_DTR, TIOCM_RTS}},
        {"DTR handshake: raised, RTS handshake: raised", 0x2021, {TIOCM_DTR | TIOCM_RTS, 0}},
        {"RTS toggle: low at rest", 0x3011, {TIOCM_DTR, TIOCM_RTS}},
        {"bits 15..31 do not count", 0xFFFF8001u, {0, TIOCM_DTR | TIOCM_RTS}},
    };
    for (const Case& c : cases) {
        const Lines got = platform::TermiosSerialDevice::modemLinesFor(c.flags);
        EXPECT_EQ(got.raise, c.lines.raise) << c.legend;
        EXPECT_EQ(got.lower, c.lines.lower) << c.legend;
    }
}

// Applying a record sends one call for each non-empty mask, raise before lower, and sends nothing
// for an empty mask.
TEST_F(UartOnPty, ApplyingARecordSetsTheModemLinesItNames) {
    using Call = FakeUart::Call;
    ASSERT_TRUE(Apply(0x0001, 4800));  // GpsPort
    EXPECT_EQ(uart.modemCalls(), (std::vector<Call>{{"lower", TIOCM_DTR | TIOCM_RTS}}));
    uart.calls.clear();
    ASSERT_TRUE(Apply(0x0093, 4800));  // ResetGpsModule
    EXPECT_EQ(uart.modemCalls(), (std::vector<Call>{{"raise", TIOCM_DTR}, {"lower", TIOCM_RTS}}));
    uart.calls.clear();
    ASSERT_TRUE(Apply(0x1017));  // CSerialLink
    EXPECT_EQ(uart.modemCalls(), (std::vector<Call>{{"raise", TIOCM_DTR | TIOCM_RTS}}));

    // A line without modem control (a pty says ENOTTY) keeps its settings; a failing one does not.
    uart.modemError = ENOTTY;
    EXPECT_TRUE(Apply(0x0001));
    uart.modemError = EIO;
    EXPECT_FALSE(Apply(0x0001));
}

// Under the record with CTS flow, a write polls the output queue until it is empty or the write's
// deadline passes. The fifth time-out field, 60 ms here, sets that deadline.
TEST_F(UartOnPty, AFlowControlledWriteWaitsForTheLineAndCountsOnlyWhatLeft) {
    using Call = FakeUart::Call;
    ASSERT_TRUE(Apply(0x1017));
    ASSERT_TRUE(port->setTimeouts({platform::Timeouts::ReturnImmediately, 0, 0, 0, 60}));
    const std::string frame(32, 'x');
    uint32_t written = 0;

    // CTS low: 20 bytes never leave; the write gives up at its deadline and drops them.
    uart.stuckAt = 20;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->write(frame.data(), 32, written));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // 20 of the 32 bytes never leave, so the write counts 32 - 20 = 12, and the stuck bytes are
    // discarded as its last call.
    EXPECT_EQ(written, 12u);
    EXPECT_GE(ms, 55);
    EXPECT_LT(ms, 1000);
    ASSERT_FALSE(uart.calls.empty());
    EXPECT_EQ(uart.calls.back(), (Call{"discard", 0}));
    // A held line is looked at less and less often, not every 1.7 ms (the 20 bytes' line time).
    EXPECT_LE(uart.calls.size(), 10u);

    // The queue drains: the whole count, nothing discarded.
    uart.calls.clear();
    // The queue reports 32, then 9, then stuckAt 0. Polling stops at the first zero, so the whole
    // frame counts and nothing is discarded.
    uart.queue = {32, 9};
    uart.stuckAt = 0;
    EXPECT_TRUE(port->write(frame.data(), 32, written));
    EXPECT_EQ(written, 32u);
    EXPECT_EQ(uart.calls, (std::vector<Call>{{"outq", 32}, {"outq", 9}, {"outq", 0}}));

    // Without flow control a write returns once queued, as the device's driver does.
    ASSERT_TRUE(Apply(0x0001));
    uart.calls.clear();
    uart.stuckAt = 20;
    EXPECT_TRUE(port->write(frame.data(), 32, written));
    EXPECT_EQ(written, 32u);
    // Without flow control the queue is never polled, so no calls are recorded.
    EXPECT_TRUE(uart.calls.empty());
}
