// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the receiver's port: what counts as a receiver's bytes, which adapters are opened
// unasked, the ports sysfs lists, the port remembered between runs, and the search over
// pseudo-terminals offered as USB ports (the real serial layer listens to them).
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DeviceNames.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/ReceiverSearch.h"
#include "platform/ReceiverTraffic.h"
#include "platform/posix/HostSerialPorts.h"
#include "platform/posix/HostServices.h"
#include "platform/posix/RememberedPort.h"
#include "platform/posix/SearchingSerialPorts.h"
#include "platform/posix/SysfsPortCandidates.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/RecordingPortCandidates.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "updatetool/link/GpsPort.h"

namespace fs = std::filesystem;
using platform::PortCandidate;
using platform::ReceiverSearch;
using platform::ReceiverTraffic;
using platform::SearchedPort;
using testing_support::RecordingPortCandidates;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using namespace std::chrono_literals;

namespace {

// Tests for finding the GPS receiver's serial port: the recognizer that tells NMEA sentences and
// SiRF binary frames from other bytes, the rule for which USB adapters may be opened without
// asking, the sysfs listing of USB serial ports, the file that keeps the found port between runs,
// and the search itself. Bytes, Frame and Joined build the byte strings the recognizer is fed.
// TalkingPty makes a pseudo-terminal that writes a sentence every 100 ms, and RecordingChoices
// stands for the user and keeps every question. The search tests hand such ptys to
// RecordingPortCandidates with chosen USB ids, so the real serial layer opens them and listens to
// them. The SearchingPorts fixture resets the found path of COM2: and installs the recording user
// before each test, then puts the host services back after it.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A SiRF binary frame around payload, with its checksum as stated (or the right one).
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload, int checksumOffset = 0) {
    // Sums the payload bytes, adds the offset and keeps the low 15 bits, so an offset of 1 turns a
    // right checksum into a wrong one.
    uint32_t sum = 0;
    for (uint8_t b : payload) sum += b;
    sum = (sum + static_cast<uint32_t>(checksumOffset)) & 0x7FFF;
    // Start bytes A0 A2, then the payload length with the high byte first: a five-byte payload
    // gives 00 05.
    std::vector<uint8_t> frame = {0xA0, 0xA2, static_cast<uint8_t>(payload.size() >> 8),
                                  static_cast<uint8_t>(payload.size() & 0xFF)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    // Checksum high byte first, then the end bytes B0 B3. For the payload {02 00 01 02 03} the sum
    // is 8, so the frame ends 00 08 B0 B3, or 00 09 B0 B3 with an offset of 1.
    for (uint8_t b : {static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum & 0xFF), uint8_t{0xB0}, uint8_t{0xB3}})
        frame.push_back(b);
    return frame;
}

// Concatenates the parts in the order given.
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A GGA sentence used as a receiver's output throughout. The search tests expect it to be heard as
// NMEA at 4800 baud.
const std::string Gga = "$GPGGA,120002.000,4807.0380,N,01131.0000,E,1,08,1.0,545.4,M,46.9,M,,0000*5D\r\n";

}  // namespace

TEST(ReceiverTraffic, KnowsASentenceOrAFrameWithARightChecksumAndNothingElse) {
    using Kind = ReceiverTraffic::Kind;
    struct Case {
        const char* legend;
        std::vector<uint8_t> bytes;
        Kind kind;
    };
    // A five-byte payload: Frame gives it the length 00 05 and the checksum 00 08.
    const std::vector<uint8_t> navigation = {0x02, 0x00, 0x01, 0x02, 0x03};
    // The garbage case holds a stray '$'. In the false-start case, reading A0 A2 7F A0 as a header
    // would claim a length of 0x7FA0. Both expect the later sentence or frame to be found, so a
    // start that fails must not swallow the one after it.
    const Case cases[] = {
        {"an NMEA sentence", Bytes(Gga), Kind::Nmea},
        {"a SiRF text line, address of seven letters", Bytes("$PSRFTXT,Version:GSW3.2.4*75\r\n"), Kind::Nmea},
        {"lower-case hex digits", Bytes("$GPTXT,jb*6b\r\n"), Kind::Nmea},
        {"an LF alone ends it too", Bytes("$GPTXT,ab*60\n"), Kind::Nmea},
        {"after garbage of a wrong rate", Joined({{0x80, 0x00, '$', 0xF8, 0x1E}, Bytes(Gga)}), Kind::Nmea},
        {"a wrong checksum", Bytes("$GPTXT,ab*61\r\n"), Kind::None},
        {"no checksum", Bytes("$GPTXT,ab\r\n"), Kind::None},
        {"a control byte inside", Bytes("$GPTXT,a\x01" "b*61\r\n"), Kind::None},
        {"an address in lower case", Bytes("$gptxt,ab*40\r\n"), Kind::None},
        {"a modem's answer", Bytes("AT\r\nOK\r\n"), Kind::None},
        {"longer than a sentence may be",
         Bytes("$GPTXT," + std::string(80, 'x') + "*" + [] {
             // Computes the right XOR checksum over the 86 characters between '$' and '*'. Only
             // the total length (92 bytes with $, *, two hex digits and CR LF) can then make this
             // sentence fail.
             uint8_t sum = 0;
             for (char c : "GPTXT," + std::string(80, 'x')) sum ^= static_cast<uint8_t>(c);
             char hex[3];
             std::snprintf(hex, sizeof hex, "%02X", sum);
             return std::string(hex);
         }() + "\r\n"),
         Kind::None},
        {"a SiRF binary frame", Frame(navigation), Kind::SirfBinary},
        {"a frame after a false start", Joined({{0xA0, 0xA2, 0x7F}, Frame(navigation)}), Kind::SirfBinary},
        {"a frame with a wrong checksum", Frame(navigation, 1), Kind::None},
        {"a frame without its end", [&] {
             // Changes the last end byte from B3 to B2, so the checksum is still right and only
             // the broken end marker can reject the frame.
             auto frame = Frame(navigation);
             frame.back() = 0xB2;
             return frame;
         }(),
         Kind::None},
        {"a frame whose length does not fit", [&] {
             // Claims a length of 4 for a five-byte payload. The checksum is then read as 03 00
             // against a sum of 5, and the end marker from the wrong place.
             auto frame = Frame(navigation);
             frame[3] = 4;
             return frame;
         }(),
         Kind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ReceiverTraffic whole;
        // Fed all at once, push returns the kind it recognized.
        EXPECT_EQ(whole.push(c.bytes.data(), c.bytes.size()), c.kind);
        ReceiverTraffic byByte;  // as reads hand bytes over: one at a time
        // Feeding one byte at a time must give the same kind, so the recognizer carries a partial
        // sentence or frame across pushes. found() reports the result without another push.
        for (uint8_t b : c.bytes) byByte.push(&b, 1);
        EXPECT_EQ(byByte.found(), c.kind);
    }
}

// The package's udev rules and the search name the same adapters: one list of GPS adapters.
TEST(ReceiverSearch, OpensUnaskedTheAdaptersOfThePackagesUdevRulesAndPortsNamedGps) {
    // UDEV_RULES_PATH names the package's rules file. The test fails, rather than skips, when the
    // file cannot be opened.
    std::ifstream rules(UDEV_RULES_PATH);
    ASSERT_TRUE(rules);
    // Matches a rule's vendor and product pair, four lower-case hex digits each, as capture groups
    // 1 and 2.
    const std::regex id(R"re(ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})")re");
    int adapters = 0;
    for (std::string line; std::getline(rules, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, id)) continue;
        ++adapters;
        // Each pair becomes a candidate with no by-id name, so only its USB ids can make
        // receiverAdapter accept it.
        PortCandidate port{"/dev/ttyUSB0", "", static_cast<uint16_t>(std::stoul(match[1], nullptr, 16)),
                           static_cast<uint16_t>(std::stoul(match[2], nullptr, 16))};
        EXPECT_TRUE(ReceiverSearch::receiverAdapter(port)) << line;
    }
    // At least eight rule lines must match, so a rules file the regex no longer parses cannot pass
    // with no checks made.
    EXPECT_GE(adapters, 8);
    struct Case {
        const char* legend;
        PortCandidate port;
        bool opened;
    };
    // GPS or GNSS in the by-id file name, in any case, opens a port with otherwise unlisted ids.
    // The same word in a folder name does not, and neither do zero ids.
    const Case cases[] = {
        {"CP2105, kin of the CP210x", {"/dev/ttyUSB1", "", 0x10c4, 0xea70}, true},
        {"CH9102, kin of the CH340", {"/dev/ttyACM0", "", 0x1a86, 0x55d4}, true},
        {"a receiver that speaks USB itself, by its name",
         {"/dev/ttyACM0", "/dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7_-_GPS_GNSS_Receiver-if00", 0x1546, 0x01a7},
         true},
        {"GNSS alone in the name, any case", {"/dev/ttyACM1", "/dev/serial/by-id/usb-Foo_gnss-if00", 0x1234, 0x5678}, true},
        {"an Arduino: opening it resets the board", {"/dev/ttyACM0", "/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043-if00", 0x2341, 0x0043}, false},
        {"GPS only in the folder, not in the port's name", {"/dev/ttyACM2", "/dev/GPS/by-id/usb-Modem-if00", 0x1234, 0x5678}, false},
        {"vendor and product unknown", {"/dev/ttyUSB3", "", 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ReceiverSearch::receiverAdapter(c.port), c.opened) << c.legend;
}

// A stand-in for /dev and /sys as they are with an FTDI adapter (ttyUSB: the USB device two
// folders above the tty's device) and a u-blox receiver (ttyACM: one folder above).
TEST(SysfsPortCandidates, ListsTheUsbSerialPortsWithTheirByIdNamesAndUsbIdsInNameOrder) {
    TempFolder root("port-search");
    const fs::path dev = root.path / "dev", sys = root.path / "sys";
    const fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1";
    // Writes the ids with a trailing newline, as sysfs attribute files have them.
    auto device = [&](const fs::path& folder, const std::string& vendor, const std::string& product) {
        fs::create_directories(folder);
        std::ofstream(folder / "idVendor") << vendor << "\n";
        std::ofstream(folder / "idProduct") << product << "\n";
    };
    device(usb / "1-1", "0403", "6001");
    // ttyUSB10's device link below points at this tty's own folder inside the interface, so the
    // ids are two folders up, in 1-1.
    fs::create_directories(usb / "1-1/1-1:1.0/ttyUSB10/tty/ttyUSB10");
    device(usb / "1-2", "1546", "01a7");
    // For ttyACM0 the device link points at the interface 1-2:1.0, one folder below the ids.
    fs::create_directories(usb / "1-2/1-2:1.0/tty/ttyACM0");
    fs::create_directories(sys / "class/tty/ttyUSB10");
    fs::create_directories(sys / "class/tty/ttyACM0");
    // ttyUSB2 has a tty class entry but no device link, so no USB ids can be found for it.
    fs::create_directories(sys / "class/tty/ttyUSB2");
    fs::create_directory_symlink(usb / "1-1/1-1:1.0/ttyUSB10", sys / "class/tty/ttyUSB10/device");
    fs::create_directory_symlink(usb / "1-2/1-2:1.0", sys / "class/tty/ttyACM0/device");
    fs::create_directories(dev / "serial/by-id");
    // ttyS0 and tty are plain files in dev that the expected list leaves out.
    for (const char* name : {"ttyUSB10", "ttyACM0", "ttyUSB2", "ttyS0", "tty"}) std::ofstream(dev / name) << "";
    // The relative targets resolve from dev/serial/by-id to dev/ttyUSB10 and dev/ttyACM0.
    fs::create_symlink("../../ttyUSB10", dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
    fs::create_symlink("../../ttyACM0", dev / "serial/by-id/usb-u-blox_GNSS_receiver-if00");

    // Both roots are passed in, so the listing reads these folders instead of the real /dev and
    // /sys.
    platform::SysfsPortCandidates candidates(dev.string(), sys.string());
    // Name order puts ttyUSB2 before ttyUSB10, where plain text order would put ttyUSB10 first, so
    // the numbers are compared by value.
    const std::vector<PortCandidate> expected = {
        {(dev / "ttyACM0").string(), (dev / "serial/by-id/usb-u-blox_GNSS_receiver-if00").string(), 0x1546, 0x01a7},
        {(dev / "ttyUSB2").string(), "", 0, 0},  // no sysfs device: nothing known of it
        {(dev / "ttyUSB10").string(), (dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0").string(), 0x0403,
         0x6001},
    };
    EXPECT_EQ(candidates.list(), expected);
}

TEST(RememberedPort, KeepsOneLineInTheUsersOwnFileAndReadsNothingUnsound) {
    TempFolder folder("port-search");
    // The config folder does not exist yet, so write must create it.
    const fs::path config = folder.path / "config/ferrovane";
    platform::RememberedPort remembered(config.string());
    EXPECT_EQ(remembered.read(), "") << "nothing kept yet";
    std::string error;
    ASSERT_TRUE(remembered.write("/dev/serial/by-id/usb-FTDI_A1-if00-port0", error)) << error;
    EXPECT_EQ(remembered.read(), "/dev/serial/by-id/usb-FTDI_A1-if00-port0");
    struct stat status{};
    ASSERT_EQ(::stat(config.c_str(), &status), 0);
    // The folder is the user's alone (0700), and the file can be read and written by the user only
    // (0600).
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(remembered.file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_TRUE(remembered.write("/dev/ttyUSB1", error)) << error;
    EXPECT_EQ(remembered.read(), "/dev/ttyUSB1") << "replaced whole";
    size_t files = 0;
    // Counting the folder's entries catches a temporary file left behind by the replace.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(config)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file left beside it";

    struct Case {
        const char* legend;
        std::function<void()> make;
    };
    const fs::path file = remembered.file();
    // Each unsound case must read as empty, as if nothing were kept.
    const Case unsound[] = {
        {"a link to a file that names a port", [&] {
             // The target holds a sound name, so only the link itself can be why the file is
             // refused.
             std::ofstream(folder.path / "elsewhere") << "/dev/ttyUSB0\n";
             fs::create_symlink(folder.path / "elsewhere", file);
         }},
        {"a FIFO: reading it must not wait", [&] { ::mkfifo(file.c_str(), 0600); }},
        {"a relative name", [&] { std::ofstream(file) << "ttyUSB0\n"; }},
        {"a control byte in the name", [&] { std::ofstream(file) << "/dev/tty\x1b[2JUSB0\n"; }},
        {"larger than a name can be", [&] { std::ofstream(file) << "/dev/" << std::string(5000, 'x') << "\n"; }},
    };
    for (const Case& c : unsound) {
        SCOPED_TRACE(c.legend);
        // Each case makes the file anew, so the one left by the case before is removed first.
        fs::remove(file);
        c.make();
        EXPECT_EQ(remembered.read(), "");
    }
    fs::remove(file);
    // config becomes a link to a real folder, and write must refuse to go through it.
    fs::remove_all(config);
    fs::create_directories(folder.path / "real");
    fs::create_directory_symlink(folder.path / "real", config);
    EXPECT_FALSE(remembered.write("/dev/ttyUSB0", error)) << "the folder is a link";
    // A file named port in the link's target would mean the write went through the link.
    EXPECT_FALSE(fs::exists(folder.path / "real/port"));
}

namespace {

// A pseudo-terminal offered as a USB port. With a sentence it talks like a receiver at any
// rate (a pty has no line rate): the sentence every 100 ms until it is destroyed.
class TalkingPty {
public:
    // Opens a pty pair and keeps only the master. path is the slave's name, which the search opens
    // as a port.
    explicit TalkingPty(std::string sentence = "") {
        char name[64];
        int slave = -1;
        // If openpty fails, path stays empty and master_ stays -1, so a test can check path and
        // the destructor closes nothing.
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        ::close(slave);
        path = name;
        // Sets raw mode through the master so the sentence's bytes pass unchanged, and makes the
        // master non-blocking so writes with no reader do not stall the thread.
        termios raw{};
        ::tcgetattr(master_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(master_, TCSANOW, &raw);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        // Without a sentence the pty stays silent and no thread is started.
        if (sentence.empty()) return;
        // The thread keeps its own copy of the sentence and checks stop_ each round, so the
        // destructor ends it within about 100 ms.
        talker_ = std::thread([this, sentence] {
            while (!stop_) {
                // Nobody listening yet: the write fails or fills the queue; either is fine.
                [[maybe_unused]] ssize_t n = ::write(master_, sentence.data(), sentence.size());
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    // Stops and joins the talker before closing master_, so the thread never writes to a closed
    // descriptor.
    ~TalkingPty() {
        stop_ = true;
        if (talker_.joinable()) talker_.join();
        if (master_ >= 0) ::close(master_);
    }
    // Offers the pty as a candidate with the given USB ids. An empty byId means it has no by-id
    // name.
    PortCandidate as(uint16_t vendor, uint16_t product, std::string byId = "") const {
        return {path, std::move(byId), vendor, product};
    }
    std::string path;

private:
    int master_ = -1;
    std::atomic<bool> stop_{false};
    std::thread talker_;
};

// The user, as the search asks: each question kept, each answered as set.
class RecordingChoices : public platform::Choices {
public:
    // No answer means the user declines; 0 picks the first item offered.
    explicit RecordingChoices(std::optional<size_t> answer = std::nullopt) : answer_(answer) {}
    std::optional<size_t> choose(const std::wstring& title, const std::wstring& text,
                                 const std::vector<std::wstring>& items) override {
        // The lock serializes calls to choose, so questions that come at the same time are kept
        // whole in asked.
        std::lock_guard lock(mutex_);
        asked.push_back({title, text, items});
        return answer_;
    }
    struct Question {
        std::wstring title, text;
        std::vector<std::wstring> items;
    };
    // Read by the tests after run returns.
    std::vector<Question> asked;

private:
    std::mutex mutex_;
    std::optional<size_t> answer_;
};

// The listening time handed to each search here. The talkers write every 100 ms, so a sentence
// arrives within it.
constexpr auto ShortListen = 300ms;

}  // namespace

TEST(ReceiverSearch, AnotherDevicesPortIsNotOpenedUnlessTheUserAgrees) {
    TalkingPty board("$GPTXT,ab*60\r\n");  // it would answer: only asking may open it
    ASSERT_FALSE(board.path.empty());
    // The Arduino's ids and by-id name keep it off the GPS adapters, so only the user's consent
    // may open it.
    const PortCandidate arduino = board.as(testing_support::Arduino, testing_support::Uno,
                                           "/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_75830-if00");
    {
        RecordingPortCandidates candidates({arduino});
        RecordingChoices user;  // declines
        const auto outcome = ReceiverSearch(candidates, user, ShortListen).run();
        EXPECT_TRUE(candidates.opened().empty()) << "not opened: the board would have reset";
        EXPECT_FALSE(outcome.receiver);
        ASSERT_EQ(outcome.ports.size(), 1u);
        EXPECT_EQ(outcome.ports[0].result, SearchedPort::Result::NotOpened);
        // describe gives the path, the by-id file name in parentheses, and why the port was not
        // opened.
        EXPECT_EQ(ReceiverSearch::describe(outcome.ports[0]),
                  platform::fromUtf8(board.path) +
                      L" (usb-Arduino__www.arduino.cc__0043_75830-if00): not opened (not an adapter GPS receivers use)");
        // The one question lists the other ports with their by-id names and warns that opening
        // some ports resets boards.
        ASSERT_EQ(user.asked.size(), 1u);
        EXPECT_EQ(user.asked[0].title, L"Ferrovane");
        EXPECT_EQ(user.asked[0].text,
                  L"No GPS receiver answered on the USB serial adapters that GPS receivers use. These serial ports are "
                  L"there too:\n" +
                      platform::fromUtf8(board.path) +
                      L" (usb-Arduino__www.arduino.cc__0043_75830-if00)\nListening to a port opens it, and opening a "
                      L"port resets some boards (an Arduino, for one). Listen to these ports too?");
        // Item 0 agrees, so RecordingChoices(0) in the next block is a user who says listen.
        EXPECT_EQ(user.asked[0].items, (std::vector<std::wstring>{L"Listen to them", L"Leave them alone"}));
    }
    {
        RecordingPortCandidates candidates({arduino});
        RecordingChoices user(0);  // agrees
        const auto outcome = ReceiverSearch(candidates, user, ShortListen).run();
        EXPECT_EQ(candidates.opened(), std::vector<std::string>{board.path});
        ASSERT_TRUE(outcome.receiver);
        EXPECT_EQ(outcome.ports[0].result, SearchedPort::Result::Heard);
        EXPECT_FALSE(outcome.chosenByUser) << "the only one heard";
    }
}

TEST(ReceiverSearch, AReceiverOnAGpsAdapterLeavesTheOtherPortsUnopenedAndUnasked) {
    // silent has no sentence, so its port can be opened but never answers.
    TalkingPty receiver(Gga), board("$GPTXT,ab*60\r\n"), silent;
    // outcome.ports keeps the candidates' order: board 0, receiver 1, silent 2.
    RecordingPortCandidates candidates({board.as(testing_support::Arduino, testing_support::Uno),
                                        receiver.as(testing_support::Ftdi, testing_support::Ft232r),
                                        silent.as(testing_support::Prolific, testing_support::Pl2303)});
    RecordingChoices user(0);
    const auto outcome = ReceiverSearch(candidates, user, ShortListen).run();
    ASSERT_TRUE(outcome.receiver);
    EXPECT_EQ(*outcome.receiver, 1u);
    EXPECT_EQ(outcome.ports[1].result, SearchedPort::Result::Heard);
    EXPECT_EQ(outcome.ports[1].kind, ReceiverTraffic::Kind::Nmea);
    // A pty has no line rate, so 4800 is the rate the search was set to when the GGA sentence was
    // recognized.
    EXPECT_EQ(outcome.ports[1].baud, 4800u);
    // The silent Prolific port is opened and listened to as well, though the receiver answered on
    // another port.
    EXPECT_EQ(outcome.ports[2].result, SearchedPort::Result::Silent);
    EXPECT_EQ(outcome.ports[0].result, SearchedPort::Result::NotOpened);
    const std::vector<std::string> openedInOrder = candidates.opened();
    // Compared as a set, so the test does not depend on the order in which the ports were opened.
    const std::set<std::string> opened(openedInOrder.begin(), openedInOrder.end());
    EXPECT_EQ(opened, (std::set<std::string>{receiver.path, silent.path}));
    // With a receiver heard, the Arduino's port is never offered to the user.
    EXPECT_TRUE(user.asked.empty());
}

TEST(ReceiverSearch, APortHeldByAnotherProgramIsPassedOverUntouched) {
    TalkingPty receiver(Gga);
    // Opens the pty's slave as another program would and takes an exclusive lock without waiting.
    const int held = ::open(receiver.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    RecordingPortCandidates candidates({receiver.as(testing_support::Ftdi, testing_support::Ft232r)});
    RecordingChoices user;
    // The search must see the lock and report Busy instead of listening; the test's descriptor is
    // closed only after run returns.
    const auto outcome = ReceiverSearch(candidates, user, ShortListen).run();
    ::close(held);
    EXPECT_FALSE(outcome.receiver);
    EXPECT_EQ(outcome.ports[0].result, SearchedPort::Result::Busy);
    EXPECT_EQ(ReceiverSearch::describe(outcome.ports[0]), platform::fromUtf8(receiver.path) + L": held by another program");
}

namespace {

// Each test starts with no found path for COM2: and with only the recording user set among the
// installed services.
class SearchingPorts : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setFoundSerialPath(L"COM2:", "", "");
        platform::install({.choices = &user});
    }
    void TearDown() override {
        platform::setFoundSerialPath(L"COM2:", "", "");
        // Host services go back in, so later tests do not call into this fixture's
        // RecordingChoices after it is destroyed.
        platform::installHostServices();
    }
    TempFolder folder{"port-search"};
    // DEVICE_COM2 is unset for each test, since a port named there stops the search.
    ScopedEnv noPort{"DEVICE_COM2", nullptr};
    RecordingChoices user;
};

}  // namespace

TEST_F(SearchingPorts, TheFoundPortIsUsedByItsByIdNameAndRememberedForTheNextStart) {
    TalkingPty receiver(Gga);
    // The by-id link lives in the temp folder and points at the pty, in the place of a by-id name
    // under /dev.
    const fs::path byId = folder.path / "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0";
    fs::create_symlink(receiver.path, byId);
    RecordingPortCandidates candidates({receiver.as(testing_support::Ftdi, testing_support::Ft232r, byId.string())});
    platform::RememberedPort remembered((folder.path / "config").string());
    // Wraps the host serial layer, so the first open of COM2: searches, sets the found path and
    // remembers it before opening.
    platform::SearchingSerialPorts ports(platform::hostSerialPorts(), candidates, remembered, ShortListen);
    std::vector<std::string> said;
    // reportTo receives each summary line; the same line also goes to stderr with a "serial: "
    // prefix.
    ports.reportTo([&](const std::string& line) { said.push_back(line); });
    testing::internal::CaptureStderr();
    uint32_t error = 0;
    auto device = ports.open(L"COM2:", error);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(device) << error << printed;
    EXPECT_EQ(platform::hostSerialPath(L"COM2:"), byId.string());
    EXPECT_EQ(platform::serialPathOrigin(L"COM2:"), platform::SerialPathOrigin::Found);
    EXPECT_EQ(remembered.read(), byId.string());
    ASSERT_EQ(said.size(), 1u);
    // The seconds have one decimal. Each port is given as its path, its by-id file name and what
    // was heard, followed by what COM2: is and where that was remembered.
    const std::regex line("looked for the receiver in [0-9]+\\.[0-9] s \\(" + receiver.path + " \\(" +
                          byId.filename().string() + "\\): NMEA at 4800 baud\\); COM2: is " + byId.string() +
                          "; remembered in " + remembered.file());
    EXPECT_TRUE(std::regex_match(said[0], line)) << said[0];
    EXPECT_EQ(printed, "serial: " + said[0] + "\n");
    // Closes the first device before the second open.
    device.reset();

    // Only the first open looks.
    auto again = ports.open(L"COM2:", error);
    // lists() counts candidate listings: it is still 1 after the second open, so the search ran
    // once.
    EXPECT_TRUE(again);
    EXPECT_EQ(candidates.lists(), 1);
}

TEST_F(SearchingPorts, ARememberedPortThatIsThereIsTakenWithoutLooking) {
    TalkingPty receiver(Gga);
    RecordingPortCandidates candidates({receiver.as(testing_support::Ftdi, testing_support::Ft232r)});
    platform::RememberedPort remembered((folder.path / "config").string());
    std::string error;
    // The remembered path is the pty itself, which exists.
    ASSERT_TRUE(remembered.write(receiver.path, error));
    platform::SearchingSerialPorts ports(platform::hostSerialPorts(), candidates, remembered, ShortListen);
    testing::internal::CaptureStderr();
    ports.findOnce();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "serial: COM2: is " + receiver.path + ", the port remembered in " + remembered.file() + "\n");
    // A remembered port that exists is taken as it is: no listing, and no port opened.
    EXPECT_EQ(candidates.lists(), 0);
    EXPECT_TRUE(candidates.opened().empty());
    EXPECT_EQ(platform::hostSerialPath(L"COM2:"), receiver.path);
}

TEST_F(SearchingPorts, ARememberedPortThatIsGoneIsLookedForAgain) {
    TalkingPty receiver(Gga);
    RecordingPortCandidates candidates({receiver.as(testing_support::Ftdi, testing_support::Ft232r)});
    platform::RememberedPort remembered((folder.path / "config").string());
    std::string error;
    // A by-id name that does not exist, in the place of an unplugged receiver.
    ASSERT_TRUE(remembered.write("/dev/serial/by-id/usb-FTDI_unplugged-if00-port0", error));
    platform::SearchingSerialPorts ports(platform::hostSerialPorts(), candidates, remembered, ShortListen);
    testing::internal::CaptureStderr();
    ports.findOnce();
    const std::string printed = testing::internal::GetCapturedStderr();
    // rfind at position 0 checks that stderr starts with the gone message; the search's own line
    // follows it.
    EXPECT_EQ(printed.rfind("serial: the remembered port /dev/serial/by-id/usb-FTDI_unplugged-if00-port0 is gone; "
                            "looking for the receiver again\n", 0),
              0u)
        << printed;
    EXPECT_EQ(candidates.opened(), std::vector<std::string>{receiver.path});
    EXPECT_EQ(platform::hostSerialPath(L"COM2:"), receiver.path);
    EXPECT_EQ(remembered.read(), receiver.path) << "the new port replaces the one gone";
}

TEST_F(SearchingPorts, WithNoReceiverTheDefaultStaysAndTheNoteSaysWhatWasTried) {
    TalkingPty silent;
    RecordingPortCandidates candidates({silent.as(testing_support::Prolific, testing_support::Pl2303)});
    platform::RememberedPort remembered((folder.path / "config").string());
    platform::SearchingSerialPorts ports(platform::hostSerialPorts(), candidates, remembered, ShortListen);
    testing::internal::CaptureStderr();
    ports.findOnce();
    const std::string printed = testing::internal::GetCapturedStderr();
    // /dev/ttyS1 is COM2:'s default here. It is kept when no receiver answers, and the origin
    // stays Default.
    EXPECT_EQ(platform::hostSerialPath(L"COM2:"), "/dev/ttyS1");
    EXPECT_EQ(platform::serialPathOrigin(L"COM2:"), platform::SerialPathOrigin::Default);
    // The note names each tried port with its result. The failed-open test below shows it again in
    // the error box.
    EXPECT_EQ(platform::foundSerialPathNote(L"COM2:"), "no receiver was found (" + silent.path + ": silent)");
    EXPECT_NE(printed.find("; COM2: stays /dev/ttyS1\n"), std::string::npos) << printed;
    EXPECT_EQ(remembered.read(), "") << "nothing to remember";
}

TEST_F(SearchingPorts, ANamedPortIsNeverLookedFor) {
    TalkingPty receiver(Gga);
    RecordingPortCandidates candidates({receiver.as(testing_support::Ftdi, testing_support::Ft232r)});
    // A path set in DEVICE_COM2 names the port, so open uses it and the candidates are neither
    // listed nor opened.
    ScopedEnv named("DEVICE_COM2", receiver.path.c_str());
    platform::SearchingSerialPorts ports(platform::hostSerialPorts(), candidates,
                                         platform::RememberedPort((folder.path / "config").string()), ShortListen);
    uint32_t error = 0;
    EXPECT_TRUE(ports.open(L"COM2:", error));
    EXPECT_EQ(candidates.lists(), 0);
    EXPECT_EQ(candidates.opened().size(), 0u);
}

// What a user of the menu sees when nothing answered: the device's box, then ours, which says
// what the default is, that it is not there, which ports were there and what they did.
TEST_F(SearchingPorts, WithNoReceiverTheFailedOpenOfTheDefaultSaysWhatWasTried) {
    if (fs::exists("/dev/ttyS1")) GTEST_SKIP() << "this machine has the default port: it may well open";
    TalkingPty silent;
    RecordingPortCandidates candidates({silent.as(testing_support::Prolific, testing_support::Pl2303)});
    // HostSerialPorts is given the same candidates; the error box's list of USB serial ports
    // present shows the pty.
    platform::HostSerialPorts host(candidates);
    platform::SearchingSerialPorts ports(host, candidates, platform::RememberedPort((folder.path / "config").string()),
                                         ShortListen);
    testing_support::RecordingMessageBoxes boxes;
    // Installs the search as the serial layer with recording message boxes, so OpenGpsPort goes
    // through the search and its failure is kept as box texts.
    platform::install({.serial = &ports, .messageBoxes = &boxes, .choices = &user});
    testing::internal::CaptureStderr();
    OpenGpsPort(true);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(GpsPort.handle);
    const std::wstring pts = platform::fromUtf8(silent.path);
    // Two boxes: the device's own, then one that names the default, says it is absent, lists the
    // ports present and repeats the search's note.
    const std::vector<std::wstring> expected = {
        L"COM2 can't be opened.",
        L"COM2: is /dev/ttyS1 on this computer, and there is no such device. Is the receiver plugged in?\n"
        L"The USB serial ports there now:\n" + pts + L"\n"
        L"Looking for the receiver: no receiver was found (" + pts + L": silent).\n"
        L"Plug the receiver in and start again, or name its port with --port PATH."};
    EXPECT_EQ(boxes.texts(), expected);
    // The same note reaches stderr with the "serial: " prefix.
    EXPECT_NE(printed.find("serial: Looking for the receiver: no receiver was found (" + silent.path + ": silent).\n"),
              std::string::npos)
        << printed;
}
