// SPDX-License-Identifier: GPL-2.0-or-later
// What the termios backend does at every open besides opening: it refuses a port that another
// program holds by TIOCEXCL alone (root is not kept out by that), asks the driver for low latency
// and gives the flag back at close; and the users of a port, found through /proc.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/posix/HostServices.h"
#include "platform/posix/ProcPortUsers.h"
#include "platform/posix/TermiosSerialDevice.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/VirtualClock.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/state/ProgramState.h"

using platform::TermiosSerialDevice;
using testing_support::ScopedEnv;

namespace {

constexpr int LowLatency = ASYNC_LOW_LATENCY;
constexpr int SkipTest = ASYNC_SKIP_TEST;  // another flag of the record, which must come back as it was

// Stands in for a UART driver's serial record and the tty's exclusive mode; records every call.
class FakeSerialDriver : public platform::TtyDriver {
public:
    struct Call {
        std::string what;  // "get", "set", "excl"
        int value = 0;     // the record's flags, or the exclusive mode reported
        bool operator==(const Call&) const = default;
    };
    FakeSerialDriver() {
        record.flags = SkipTest;
        record.baud_base = 24'000'000;  // FTDI's: a set that does not carry it back is refused
        record.xmit_fifo_size = 64;
        record.type = 16;
    }
    int getSerial(int, serial_struct& info) override {
        calls.push_back({"get", record.flags});
        if (getError) return errno = getError, -1;
        info = record;
        return 0;
    }
    int setSerial(int, const serial_struct& info) override {
        calls.push_back({"set", info.flags});
        if (setError) return errno = setError, -1;
        record = info;  // the driver keeps what it is given, the whole record
        return 0;
    }
    int exclusiveMode(int, int& exclusive) override {
        calls.push_back({"excl", exclusiveAnswer});
        if (exclusiveError) return errno = exclusiveError, -1;
        exclusive = exclusiveAnswer;
        return 0;
    }

    std::vector<Call> calls;
    serial_struct record{};
    int getError = 0;
    int setError = 0;
    int exclusiveAnswer = 0;
    int exclusiveError = 0;
};

class Pty {
public:
    Pty() {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    // What the other end has received within ms: the bytes the tool wrote.
    std::string receivedWithin(int ms) {
        std::string got;
        char buffer[256];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    int master = -1, slave = -1;
    std::string path;
};

// Another process that holds a device open until it is destroyed: with TIOCEXCL alone, as gpsd
// and ModemManager do, and under a name of its choosing.
class OtherProcess {
public:
    OtherProcess(const std::string& path, bool exclusive, const char* name = nullptr, const Pty* closeInChild = nullptr) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            if (closeInChild) ::close(closeInChild->master), ::close(closeInChild->slave);
            ::close(ready[0]);
            ::close(release[1]);
            if (name) ::prctl(PR_SET_NAME, name, 0, 0, 0);
            char ok = 'y';
            if (!path.empty()) {
                const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
                if (fd < 0) ok = 'n';
                if (fd >= 0 && exclusive) ::ioctl(fd, TIOCEXCL);
            }
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1);  // until the parent lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        releaseFd_ = release[1];
        char ok = 'n';
        holding = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~OtherProcess() {
        if (releaseFd_ >= 0) ::close(releaseFd_);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
    bool holding = false;

private:
    int releaseFd_ = -1;
};

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace

TEST(LowLatency, SetAtOpenAndGivenBackAtCloseOrLeftAloneWithAReason) {
    using Call = FakeSerialDriver::Call;
    struct Case {
        const char* legend;
        int flagsBefore;
        int getError, setError;
        std::vector<Call> atOpen, atClose;
        const char* stderrLine;  // after "serial: <path>: "; empty: nothing printed
    } cases[] = {
        {"an adapter at its default: the flag added, then taken back with the rest kept", SkipTest, 0, 0,
         {{"get", SkipTest}, {"set", SkipTest | LowLatency}}, {{"get", SkipTest | LowLatency}, {"set", SkipTest}}, ""},
        {"already low latency: nothing set, nothing to give back", SkipTest | LowLatency, 0, 0,
         {{"get", SkipTest | LowLatency}}, {}, ""},
        {"a pty (ENOTTY): silent", SkipTest, ENOTTY, 0, {{"get", SkipTest}}, {}, ""},
        {"a driver without the record (EINVAL): silent", SkipTest, EINVAL, 0, {{"get", SkipTest}}, {}, ""},
        {"a driver without the record (EOPNOTSUPP): silent", SkipTest, EOPNOTSUPP, 0, {{"get", SkipTest}}, {}, ""},
        {"the set refused (EPERM): one line, the open goes on", SkipTest, 0, EPERM,
         {{"get", SkipTest}, {"set", SkipTest | LowLatency}}, {},
         "low latency not set (TIOCSSERIAL: Operation not permitted); replies may wait for the adapter's timer"},
        {"the get fails otherwise (EIO): one line, the open goes on", SkipTest, EIO, 0, {{"get", SkipTest}}, {},
         "low latency not set (TIOCGSERIAL: Input/output error); replies may wait for the adapter's timer"},
    };
    for (const Case& c : cases) {
        Pty pty;
        ASSERT_FALSE(pty.path.empty());
        FakeSerialDriver driver;
        driver.record.flags = c.flagsBefore;
        driver.getError = c.getError;
        driver.setError = c.setError;
        uint32_t error = 0;
        testing::internal::CaptureStderr();
        auto port = TermiosSerialDevice::open(pty.path, error, &driver);
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(port) << c.legend << ": the open goes on, error " << error;
        std::vector<Call> atOpen(driver.calls.begin() + 1, driver.calls.end());  // after the exclusive-mode question
        EXPECT_EQ(atOpen, c.atOpen) << c.legend;
        const std::string line = *c.stderrLine ? "serial: " + pty.path + ": " + c.stderrLine + "\n" : "";
        EXPECT_EQ(printed, line) << c.legend;

        driver.calls.clear();
        driver.getError = 0;
        driver.setError = 0;
        port.reset();
        EXPECT_EQ(driver.calls, c.atClose) << c.legend;
        EXPECT_EQ(driver.record.flags, c.flagsBefore) << c.legend << ": the port is left as it was found";
        // A set with a zeroed record would lose these (and ftdi_sio refuses a changed baud_base).
        EXPECT_EQ(driver.record.baud_base, 24'000'000) << c.legend;
        EXPECT_EQ(driver.record.xmit_fifo_size, 64) << c.legend;
    }
}

TEST(LowLatency, AVanishedDeviceIsNotAskedAtClose) {
    Pty pty;
    FakeSerialDriver driver;
    uint32_t error = 0;
    auto port = TermiosSerialDevice::open(pty.path, error, &driver);
    ASSERT_TRUE(port);
    ASSERT_EQ(driver.record.flags, SkipTest | LowLatency);
    ::close(pty.master);  // the adapter is pulled out
    pty.master = -1;
    char c;
    uint32_t count = 0;
    ASSERT_TRUE(port->setTimeouts({0, 0, 1000, 0, 1000}));
    EXPECT_FALSE(port->read(&c, 1, count));
    driver.calls.clear();
    port.reset();
    EXPECT_TRUE(driver.calls.empty()) << "the flag is not given back to a device that is gone";
}

TEST(ExclusiveMode, APortHeldByTiocexclElsewhereIsBusyAndLeftAsItWas) {
    using Call = FakeSerialDriver::Call;
    struct Case {
        const char* legend;
        int answer, error;
        bool opens;
    } cases[] = {
        {"held by another program's TIOCEXCL: busy", 1, 0, false},
        {"not held: opens", 0, 0, true},
        {"a kernel that cannot say (ENOTTY): opens, flock and our TIOCEXCL still guard it", 0, ENOTTY, true},
    };
    for (const Case& c : cases) {
        Pty pty;
        FakeSerialDriver driver;
        driver.exclusiveAnswer = c.answer;
        driver.exclusiveError = c.error;
        const size_t descriptors = OpenDescriptors();
        uint32_t error = 0;
        auto port = TermiosSerialDevice::open(pty.path, error, &driver);
        EXPECT_EQ(bool(port), c.opens) << c.legend;
        ASSERT_FALSE(driver.calls.empty());
        EXPECT_EQ(driver.calls.front(), (Call{"excl", c.answer})) << c.legend << ": asked first";
        if (c.opens) continue;
        EXPECT_EQ(error, uint32_t{EBUSY}) << c.legend;
        EXPECT_EQ(driver.calls.size(), 1u) << c.legend << ": nothing changed on a port that is not ours";
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.legend << ": closed again";
        EXPECT_EQ(::flock(pty.slave, LOCK_EX | LOCK_NB), 0) << c.legend << ": no lock left behind";
    }
}

// Another of our own kind (a second Ferrovane, ferrovane-linkcheck) holds the port by flock;
// the tty says nothing of it, and root gets past TIOCEXCL: the lock alone must refuse.
TEST(ExclusiveMode, APortLockedByAnotherOpenIsBusyWhateverTheTtySays) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    const int holder = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    FakeSerialDriver driver;  // not in exclusive mode
    const size_t descriptors = OpenDescriptors();
    uint32_t error = 0;
    EXPECT_FALSE(TermiosSerialDevice::open(pty.path, error, &driver)) << "opened a port another open has locked";
    EXPECT_EQ(error, uint32_t{EBUSY});
    EXPECT_EQ(OpenDescriptors(), descriptors) << "closed again";

    ::flock(holder, LOCK_UN);
    auto port = TermiosSerialDevice::open(pty.path, error, &driver);
    EXPECT_TRUE(port) << "refused after the lock was let go, error " << error;
    port.reset();
    ::close(holder);
}

// gpsd holds a GPS port with TIOCEXCL alone; root opens it all the same unless we ask.
TEST(ExclusiveMode, TheLinkNeitherOpensNorWritesAPortAnotherProcessHoldsByTiocexclAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: for anyone else the kernel itself refuses the open";
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    // A process names itself: escape codes in its name must not reach the user's terminal.
    OtherProcess holder(pty.path, true, "gps\x1b[2Jd", &pty);
    ASSERT_TRUE(holder.holding);
    ::close(pty.slave);
    pty.slave = -1;
    testing_support::VirtualClock clock;
    testing_support::RecordingMessageBoxes boxes;
    platform::installHostServices({.clock = &clock, .messageBoxes = &boxes});
    ScopedEnv com2("DEVICE_COM2", pty.path.c_str());

    testing::internal::CaptureStderr();
    OpenGpsPort(true);
    EXPECT_FALSE(GpsPort.handle);
    OpenGpsPort(false);
    EXPECT_FALSE(serialLink.ResetGpsModule()) << "its own open is refused too";
    EXPECT_FALSE(serialLink.Open(L"COM2:", 115200));
    serialLink.Close();
    const std::string printed = testing::internal::GetCapturedStderr();
    platform::installHostServices();

    // Quoted as the user sees it: the escape code is shown, not acted on.
    const std::string holderName = "\"gps\\x1B[2Jd\"";
    const std::string pid = std::to_string(holder.pid);
    // Explained once after the first box: the two opens after it fail the same way.
    const std::vector<std::string> explained = {
        "COM2: is " + pty.path + " on this computer, and another program holds it:",
        holderName + " (pid " + pid + ") has it open.", "Close that program.", "Then try again.",
        "The port was named with --port or DEVICE_COM2."};
    std::string box;
    for (const std::string& line : explained) box += (box.empty() ? "" : "\n") + line;
    EXPECT_EQ(boxes.texts(), (std::vector<std::wstring>{L"COM2 can't be opened.", platform::fromUtf8(box),
                                                        L"Unable to open COM2:, Error No.=16",
                                                        L"Unable to open COM2:, Error No.=16"}));
    ASSERT_EQ(boxes.boxes().size(), 4u);
    EXPECT_EQ(boxes.boxes()[1].title, L"Ferrovane");
    EXPECT_EQ(pty.receivedWithin(300), "") << "nothing was written to the port";
    std::string expected;
    for (int open = 0; open < 3; ++open) {
        expected += "serial: COM2: -> " + pty.path + ": Device or resource busy\nserial: " + pty.path + " is held by " +
                    holderName + " (pid " + pid + ")\n";
        if (open == 0)
            for (const std::string& line : explained) expected += "serial: " + line + "\n";
    }
    EXPECT_EQ(printed, expected);
}

TEST(PortUsers, TheHoldersAreFoundByTheDeviceNotByItsNameAndWeAreNotAmongThem) {
    Pty pty;  // this process holds both ends: it is never listed
    ASSERT_FALSE(pty.path.empty());
    const auto folder = std::filesystem::temp_directory_path() / ("port-users-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto byId = folder / "usb-GPS_Receiver-if00-port0";
    std::filesystem::create_symlink(pty.path, byId);
    ScopedEnv com2("DEVICE_COM2", byId.c_str());
    auto& users = platform::hostPortUsers();
    EXPECT_TRUE(users.holdersOf(L"COM2:").empty()) << "only this process has it open";
    {
        OtherProcess holder(pty.path, false, "gpsreader", &pty);
        OtherProcess idle("", false, "idle", &pty);
        ASSERT_TRUE(holder.holding);
        EXPECT_EQ(users.holdersOf(L"COM2:"),
                  (std::vector<platform::PortUser>{{static_cast<uint32_t>(holder.pid), L"gpsreader"}}));
    }
    EXPECT_TRUE(users.holdersOf(L"COM2:").empty()) << "it has let go";
    {
        ScopedEnv none("DEVICE_COM2", (folder / "no-such-device").c_str());
        EXPECT_TRUE(users.holdersOf(L"COM2:").empty());
        std::ofstream(folder / "plain") << "x";
        ScopedEnv plain("DEVICE_COM2", (folder / "plain").c_str());
        EXPECT_TRUE(users.holdersOf(L"COM2:").empty()) << "a plain file is no port";
    }
    std::filesystem::remove_all(folder);
}

// Under a name of its own: a process called gpsd, however short-lived, would stop the updates of
// every other test on this machine.
TEST(PortUsers, ARunningGpsdIsFoundWhateverItHolds) {
    platform::ProcPortUsers users("/proc", "fake-gpsd");
    EXPECT_TRUE(users.runningGpsd().empty());
    {
        OtherProcess gpsd("", false, "fake-gpsd");
        OtherProcess other("", false, "fake-gpsd2");
        ASSERT_TRUE(gpsd.holding);
        EXPECT_EQ(users.runningGpsd(),
                  (std::vector<platform::PortUser>{{static_cast<uint32_t>(gpsd.pid), L"fake-gpsd"}}));
    }
    EXPECT_TRUE(users.runningGpsd().empty()) << "it has ended";
}

// The name the distribution's daemon runs under, looked for by default: found in a process list
// of the test's own (a real process of that name would stop the updates of other tests).
TEST(PortUsers, TheHostLooksForGpsdByItsOwnName) {
    const auto proc = std::filesystem::temp_directory_path() / ("port-users-proc-" + std::to_string(::getpid()));
    std::filesystem::remove_all(proc);
    const struct {
        const char* pid;
        const char* comm;  // as the kernel writes it, with its line end
    } processes[] = {
        {"1", "systemd\n"},
        {"812", "gpsd\n"},     // the daemon
        {"813", "gpsd2\n"},    // another program whose name begins like it
        {"90", "xgpsd\n"},     // a viewer whose name ends like it
        {"4242", "gpsd\n"},    // a second daemon
        {"self", "gpsd\n"},    // not a pid: /proc/self is this process again
    };
    for (const auto& process : processes) {
        std::filesystem::create_directories(proc / process.pid);
        std::ofstream(proc / process.pid / "comm") << process.comm;
    }
    platform::ProcPortUsers users(proc.string());
    EXPECT_EQ(users.runningGpsd(), (std::vector<platform::PortUser>{{812, L"gpsd"}, {4242, L"gpsd"}}));
    std::filesystem::remove_all(proc);
}
