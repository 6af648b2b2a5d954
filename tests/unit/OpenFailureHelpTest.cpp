// SPDX-License-Identifier: GPL-2.0-or-later
// What the user is told after a port did not open, beyond the device's own box: the host path,
// the reason and the fix, in a box of our own and on standard error, once for a run of failed
// opens.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DeviceNames.h"
#include "platform/OpenFailureHelp.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/UserActions.h"
#include "platform/posix/HostSerialPorts.h"
#include "platform/posix/HostServices.h"
#include "tests/support/FakePortUsers.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/RecordingPortCandidates.h"
#include "tests/support/ScopedEnv.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/SerialLink.h"

namespace fs = std::filesystem;
using platform::OpenFailureFacts;
using platform::SerialPathOrigin;
using testing_support::ScopedEnv;

namespace {

// Joins the lines with "\n" between them and no trailing newline. For example {"a", "b"} gives
// "a\nb", and an empty list gives "".
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

// describeOpenFailure works from the facts alone. Its box text is the lines joined, and its
// standard-error lines are the same lines each prefixed with "serial: ". errorCode picks the
// reason sentence and origin picks the last line: Variable gives the --port/DEVICE_COM2 note,
// Found gives a sentence built from foundNote, and Default advises --port PATH.
TEST(OpenFailureHelp, SaysThePathTheReasonAndTheFixInTheBoxAndOnStandardError) {
    struct Case {
        const char* legend;
        OpenFailureFacts facts;
        std::vector<std::string> box;  // its lines; standard error has each after "serial: "
    };
    // Every case starts from COM2: at /dev/ttyUSB0 named by a variable, and the lambdas that run
    // at once add only the fields that case is about.
    const auto facts = [](uint32_t errorCode, SerialPathOrigin origin = SerialPathOrigin::Variable) {
        OpenFailureFacts f;
        f.deviceName = L"COM2:";
        f.hostPath = "/dev/ttyUSB0";
        f.errorCode = errorCode;
        f.origin = origin;
        return f;
    };
    const std::string named = "The port was named with --port or DEVICE_COM2.";
    // The cases cover permission (EACCES), busy (EBUSY), missing (ENOENT, ENXIO), not a terminal
    // (ENOTTY), and two others whose system error text is quoted.
    const Case cases[] = {
        {"permission denied, not in the group: the command with the user's name",
         [&] {
             auto f = facts(EACCES);
             f.userName = "alice";
             f.deviceGroup = "dialout";
             return f;
         }(),
         {"COM2: is /dev/ttyUSB0 on this computer, and this user may not open it (permission denied).",
          "Serial ports belong to the group dialout. Add alice to it with:", "sudo usermod -aG dialout alice",
          "then log out and log in again.", named}},
        {"permission denied, the device's own group (uucp on some systems)",
         [&] {
             auto f = facts(EACCES);
             f.userName = "bob";
             f.deviceGroup = "uucp";
             return f;
         }(),
         {"COM2: is /dev/ttyUSB0 on this computer, and this user may not open it (permission denied).",
          "Serial ports belong to the group uucp. Add bob to it with:", "sudo usermod -aG uucp bob",
          "then log out and log in again.", named}},
        {"permission denied, in the group already: only a new login is missing",
         [&] {
             // Once the user is listed in the group, the usermod command is replaced by advice to
             // log in again.
             auto f = facts(EACCES);
             f.userName = "alice";
             f.deviceGroup = "dialout";
             f.userListedInGroup = true;
             return f;
         }(),
         {"COM2: is /dev/ttyUSB0 on this computer, and this user may not open it (permission denied).",
          "Serial ports belong to the group dialout. alice is in it, but this session began before that: log out and "
          "log in again.",
          named}},
        {"busy: each holder quoted, with how to stop it",
         [&] {
             auto f = facts(EBUSY);
             // Each holder is quoted with its pid. The first two get a systemctl command and the
             // third gets "Close that program.". The escape byte in its name is printed as the
             // text "\x1B", so it never reaches the terminal raw.
             f.holders = {{812, L"gpsd"}, {900, L"ModemManager"}, {4242, L"mini\x1b[2Jcom"}};
             return f;
         }(),
         {"COM2: is /dev/ttyUSB0 on this computer, and another program holds it:", "\"gpsd\" (pid 812) has it open.",
          "Stop it with:", "sudo systemctl stop gpsd.socket gpsd", "\"ModemManager\" (pid 900) has it open.",
          "Stop it with:", "sudo systemctl stop ModemManager", "\"mini\\x1B[2Jcom\" (pid 4242) has it open.",
          "Close that program.", "Then try again.", named}},
        {"busy, held by this program's other connection (the link while GpsPort has the port)",
         [&] {
             auto f = facts(EBUSY);
             // When the holder is this program's other connection, the list of holders gives way
             // to advice to restart.
             f.heldByThisProgram = true;
             return f;
         }(),
         {"COM2: is /dev/ttyUSB0 on this computer, and this program has it open already, on its other connection to "
          "the port.",
          "Ending the program and starting it again frees the port.", named}},
        {"busy, and the holder cannot be seen",
         facts(EBUSY),
         {"COM2: is /dev/ttyUSB0 on this computer, and another program holds it (one of another user, or one that "
          "locked the port).",
          "Close the program that uses the port, then try again.", named}},
        {"no such device: the USB serial ports there are",
         [&] {
             auto f = facts(ENOENT);
             // Each listed port is printed as given, on its own line, under the heading.
             f.serialPorts = {"/dev/ttyUSB1 (usb-Prolific_USB-Serial_Controller-if00-port0)", "/dev/ttyACM0"};
             return f;
         }(),
         {"COM2: is /dev/ttyUSB0 on this computer, and there is no such device. Is the receiver plugged in?",
          "The USB serial ports there now:", "/dev/ttyUSB1 (usb-Prolific_USB-Serial_Controller-if00-port0)",
          "/dev/ttyACM0", named}},
        {"no such device, none there, after a search that found nothing",
         [&] {
             auto f = facts(ENOENT, SerialPathOrigin::Default);
             // With no port listed, the heading becomes "No USB serial port is there now.". With
             // Default origin and a foundNote, the last lines tell what the search found and how
             // to go on.
             f.hostPath = "/dev/ttyS1";
             f.foundNote = "no USB serial port is there";
             return f;
         }(),
         {"COM2: is /dev/ttyS1 on this computer, and there is no such device. Is the receiver plugged in?",
          "No USB serial port is there now.", "Looking for the receiver: no USB serial port is there.",
          "Plug the receiver in and start again, or name its port with --port PATH."}},
        {"a remembered port unplugged since (the device gone under its open)",
         [&] {
             auto f = facts(ENXIO, SerialPathOrigin::Found);
             // ENXIO reads like ENOENT. With Found origin, the last line names where the port came
             // from, using foundNote.
             f.hostPath = "/dev/serial/by-id/usb-FTDI_A1-if00-port0";
             f.foundNote = "the port remembered in /home/alice/.config/ferrovane/port";
             return f;
         }(),
         {"COM2: is /dev/serial/by-id/usb-FTDI_A1-if00-port0 on this computer, and there is no such device. Is the "
          "receiver plugged in?",
          "No USB serial port is there now.",
          "It is the port remembered in /home/alice/.config/ferrovane/port. --port PATH names another port."}},
        {"the default with nothing looked for",
         [&] {
             auto f = facts(EIO, SerialPathOrigin::Default);
             // EIO gets the system's words plus the hint that no serial port may be behind the
             // path, followed by the Default-origin advice.
             f.hostPath = "/dev/ttyS1";
             return f;
         }(),
         {"COM2: is /dev/ttyS1 on this computer, and it could not be opened: Input/output error (there may be no "
          "serial port behind it).",
          "--port PATH names the receiver's port."}},
        {"not a tty", facts(ENOTTY), {"COM2: is /dev/ttyUSB0 on this computer, and it is not a serial port.", named}},
        {"any other reason: the system's words",
         facts(ELOOP),
         {"COM2: is /dev/ttyUSB0 on this computer, and it could not be opened: Too many levels of symbolic links.",
          named}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const auto help = platform::describeOpenFailure(c.facts);
        // The box text must equal the case's lines joined with "\n".
        EXPECT_EQ(platform::toUtf8(help.boxText), Lines(c.box));
        std::vector<std::string> printed;
        for (const std::string& line : c.box) printed.push_back("serial: " + line);
        EXPECT_EQ(help.stderrLines, printed);
    }
    // The explanation box carries this fixed title, which ExplainedOpens checks among the recorded
    // titles.
    EXPECT_STREQ(platform::OpenFailureHelp::Title, L"Ferrovane");
}

namespace {

// A reader of the boxes who also reads standard error: the console's user.
class ConsoleReader : public testing_support::RecordingMessageBoxes {
public:
    // Answering true makes explainOpenFailure print its lines without showing a second box, as the
    // test of AReaderOfStandardErrorGetsNoSecondBoxOnlyTheLines shows.
    bool userReadsStandardError() const override { return true; }
};

// Each test gets its own temporary folder for device paths that do not exist, and host services
// that record boxes and use fake port users.
class ExplainedOpens : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "open-failure-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string
        // passed by its data pointer.
        folder = ::mkdtemp(pattern.data());
        platform::installHostServices({.messageBoxes = &boxes, .portUsers = &users});
    }
    void TearDown() override {
        // Host services are reinstalled with no arguments first, so nothing points at this
        // fixture's recorders once they are destroyed. Only then is the folder removed, with any
        // error ignored.
        platform::installHostServices();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Opens COM2: as the program does, its box and then the explanation; what standard error got.
    std::string OpenAndExplain(platform::HostSerialPorts& ports) {
        // OpenAndExplain mirrors the program's order: the device's own box first, then the
        // explanation. The returned text holds all that standard error got, including the open's
        // own "serial: COM2: -> path: reason" line.
        testing::internal::CaptureStderr();
        uint32_t error = 0;
        auto device = ports.open(L"COM2:", error);
        if (!device) {
            platform::messageBoxes().show(nullptr, L"COM2 can't be opened.", L"Message", 0);
            ports.explainOpenFailure(L"COM2:");
        }
        return testing::internal::GetCapturedStderr();
    }
    // Returns the titles in the order the boxes were shown.
    std::vector<std::wstring> Titles() const {
        std::vector<std::wstring> titles;
        for (const auto& box : boxes.boxes()) titles.push_back(box.title);
        return titles;
    }

    fs::path folder;
    testing_support::RecordingMessageBoxes boxes;
    testing_support::FakePortUsers users;
    // One USB candidate is known to the fake. Its by-id name appears in parentheses after its path
    // in the explanation.
    testing_support::RecordingPortCandidates usbPorts{{{"/dev/ttyUSB7", "/dev/serial/by-id/usb-FTDI_X-if00-port0", 0x0403, 0x6001}}};
};

}  // namespace

// A real open of a device that is not there, as a window shows it, then again and again.
TEST_F(ExplainedOpens, OnceForARunOfFailedOpensAgainAfterAPressASuccessOrAnotherReason) {
    // An explanation is given once for a run of failures with the same reason. The first failure
    // gets the full lines and a box. A repeat gets only the open's failure line. A user action, a
    // new reason or a successful open makes the next failure explained again.
    platform::HostSerialPorts ports(usbPorts);
    const std::string missing = (folder / "ttyUSB0").string();
    ScopedEnv com2("DEVICE_COM2", missing.c_str());
    const std::vector<std::string> explanation = {
        "COM2: is " + missing + " on this computer, and there is no such device. Is the receiver plugged in?",
        "The USB serial ports there now:", "/dev/ttyUSB7 (usb-FTDI_X-if00-port0)",
        "The port was named with --port or DEVICE_COM2."};
    std::string printed;
    for (const std::string& line : explanation) printed += "serial: " + line + "\n";
    const std::string failed = "serial: COM2: -> " + missing + ": No such file or directory\n";

    EXPECT_EQ(OpenAndExplain(ports), failed + printed);
    // The repeat adds only the device's own box, so two calls leave three boxes: device,
    // explanation, device.
    EXPECT_EQ(OpenAndExplain(ports), failed) << "the same failure again: the repair's next attempt";
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(boxes.boxes()[1].text, platform::fromUtf8(Lines(explanation))) << "after the device's own box";
    EXPECT_EQ(boxes.boxes()[1].type, platform::MessageBoxType::IconStop);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"Message", L"Ferrovane", L"Message"}));

    // noteUserAction starts a new run, so the same failure is explained in full again.
    platform::noteUserAction();  // Update pressed: the user tries again
    EXPECT_EQ(OpenAndExplain(ports), failed + printed);

    // Another reason: told afresh.
    std::ofstream(missing) << "a plain file";
    // With a plain file at the path, the open fails with ENOTTY. That is a new reason, so it is
    // explained at once, without a user action.
    const std::string notATty = "serial: COM2: -> " + missing + ": Inappropriate ioctl for device\n";
    EXPECT_EQ(OpenAndExplain(ports),
              notATty + "serial: COM2: is " + missing + " on this computer, and it is not a serial port.\n"
                        "serial: The port was named with --port or DEVICE_COM2.\n");
    // Removing the file makes the path missing again for the rest of the test.
    fs::remove(missing);

    // A success ends the run: the next failure is told again.
    boxes.clear();
    char name[64];
    int master = -1, slave = -1;
    // openpty gives a real terminal that the open succeeds on. The slave descriptor can be closed
    // because the name stays openable while the master is open.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    {
        ScopedEnv there("DEVICE_COM2", name);
        // A successful open prints nothing and ends the run of failures.
        EXPECT_EQ(OpenAndExplain(ports), "");
    }
    ::close(master);
    // DEVICE_COM2 is back on the missing path. That failure follows a success, so it is explained
    // in full.
    EXPECT_EQ(OpenAndExplain(ports), failed + printed);
    // Since the clear, only this failure's two boxes were shown: the device's box and the
    // explanation.
    EXPECT_EQ(boxes.texts().size(), 2u);
}

TEST_F(ExplainedOpens, AReaderOfStandardErrorGetsNoSecondBoxOnlyTheLines) {
    ConsoleReader console;
    // The recorder from SetUp is replaced by the console reader. TearDown still restores the host
    // services.
    platform::installHostServices({.messageBoxes = &console, .portUsers = &users});
    platform::HostSerialPorts ports(usbPorts);
    const std::string missing = (folder / "ttyUSB0").string();
    ScopedEnv com2("DEVICE_COM2", missing.c_str());
    const std::string printed = OpenAndExplain(ports);
    EXPECT_NE(printed.find("serial: COM2: is " + missing + " on this computer, and there is no such device."),
              std::string::npos);
    // The console reader gets only the device's box, while the explanation goes to standard error
    // alone.
    EXPECT_EQ(console.texts(), std::vector<std::wstring>{L"COM2 can't be opened."});
}

// The link's own boxes come before the explanation. The first open shows "Message" and its
// explanation. The link's open in the same run shows only "Error". After a user action,
// ResetGpsModule shows "Error" and the explanation again.
TEST_F(ExplainedOpens, ComesAfterTheLinksOwnBoxesAtEachOpenOfTheLink) {
    const std::string missing = (folder / "ttyUSB0").string();
    ScopedEnv com2("DEVICE_COM2", missing.c_str());
    // A fresh run is started, so explanations left over from earlier tests do not hide this test's
    // first one.
    platform::noteUserAction();  // a fresh run: what other tests explained is not this one's
    testing::internal::CaptureStderr();
    OpenGpsPort(true);
    EXPECT_FALSE(serialLink.Open(L"COM2:", 38400));
    platform::noteUserAction();
    EXPECT_FALSE(serialLink.ResetGpsModule());
    // The captured text is discarded, because only the boxes are checked.
    testing::internal::GetCapturedStderr();
    OpenGpsPort(false);
    const auto titles = Titles();
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"Message", L"Ferrovane", L"Error", L"Error", L"Ferrovane"}));
    // The link's own box carries the error number from the failed open.
    EXPECT_EQ(boxes.texts()[2], L"Unable to open COM2:, Error No.=2");
}
