// SPDX-License-Identifier: GPL-2.0-or-later
// Ferrovane on the console against the receiver-sim program over a pseudo-terminal, one fault
// each, unpaced but in real time (the update's own waits and limits are real). Each row ends with
// the boxes it names (each answered ok) and its status text, no box besides, no input refused, its
// exit status after OK (or, after SIGINT, by itself): 1 when the update's worker showed a box,
// no descriptor left open that was not open before the port was, and the simulator's flash
// changed only by a transfer that went out to its end record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/ReceiverSearch.h"
#include "platform/Text.h"
#include "platform/posix/SysfsPortCandidates.h"
#include "tests/support/FerrovaneConsole.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/SimProcess.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"

using testing_support::FerrovaneConsole;
using testing_support::ProcessFigures;
using testing_support::SimProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string OldVersion = "1.0.0.00.01";  // in the flash before the update
const std::string NewVersion = "5.6.7.89.01";  // in the firmware file

// Lines of the console, as the program prints them.
const std::string ShowsOldVersion = "TEXT 1022 \"" + OldVersion + "\"";
const std::string ReadFailed = "BOX \"Message\" \"Read Failed!\" stop";
const std::string PortBusy = "BOX \"Message\" \"COM2 can't be opened.\" none";
const std::string UpdateFailed = "BOX \"Update\" \"Firmware update failed!\" none";
const std::string NoNmea = "BOX \"Ferrovane\" \"Can not Switch to NMEA\" none";
const std::string Refused = "BOX \"Response\" \"Bad S-record transfer.Try Upload again.\" none";
const std::string Transmitting = "TEXT 1010 \"Transmitting target S-records file..\"";
const std::string SwitchingBack = "TEXT 1010 \"Switch to NMEA mode.wait...\"";
const std::string Resetting = "TEXT 1010 \"Reset GPS module...\"";
const std::string Finished = "TEXT 1010 \"Finished!\"";
const std::string ShowsNewVersion = "TEXT 1022 \"" + NewVersion + "\"";
const std::string UpdateBack = "ENABLE 1008 1";
// The Update command's refusal while another program has the port open; @HOLDER@ stands for this
// test process, which holds it, named as a holder is: "fault_pty_tests" (pid 4242).
const std::string PortInUse =
    "BOX \"Ferrovane\" \"Another program can use the receiver's port COM2, so the update does not start:\\n"
    "@HOLDER@ has the port open. Close that program.\\nThen press Update again.\" none";
const std::string HolderNamed = "serial: COM2: -> @PORT@: Device or resource busy\nserial: @PORT@ is held by @HOLDER@\n";
// The failed open's explanation, after its box and once: the host path, the reason and the fix.
const std::string HolderExplained = HolderNamed +
                                    "serial: COM2: is @PORT@ on this computer, and another program holds it:\n"
                                    "serial: @HOLDER@ has it open.\n"
                                    "serial: Close that program.\n"
                                    "serial: Then try again.\n"
                                    "serial: The port was named with --port or DEVICE_COM2.\n";
// @USB_PORTS@: the lines naming this machine's USB serial ports.
const std::string PortGoneExplained =
    "serial: COM2: -> @PORT@: No such file or directory\n"
    "serial: COM2: is @PORT@ on this computer, and there is no such device. Is the receiver plugged in?\n"
    "@USB_PORTS@"
    "serial: The port was named with --port or DEVICE_COM2.\n";

enum class Firmware { Sound, NoEndRecord, CountAbove93, LfOnly, BadChecksum };
enum class Flash { Kept, Flashed };
// How the test holds the port: as our serial layer does, or as gpsd and ModemManager do (which
// does not keep root out).
enum class Hold { None, FlockAndExclusive, ExclusiveAlone };

struct Scenario {
    const char* name;  // the row's legend
    std::vector<std::string> simArguments{};
    Firmware firmware = Firmware::Sound;
    bool loaderMissing = false;
    Hold portHeld = Hold::None;  // another program holds the port
    bool pressUpdate = true;
    bool updateRefused = false;  // the press is refused by a box: Update stays on, a second press too
    bool portOpenAtEnd = false;  // an idle dialog after a read at start holds the port until OK
    std::vector<std::string> startLines{};   // after the warning, in order; the last ends the start
    std::vector<std::string> updateLines{};  // after "press Update", in order; the last ends the run
    std::string finalStatus{};
    Flash flash = Flash::Kept;
    std::vector<uint32_t> switchRates{};     // rates at which SwitchToNmeaFrame reached the receiver
    std::vector<std::string> traceHas{};     // in the simulator's trace
    std::vector<std::string> traceLacks{};
    std::string stderrText{};                // Ferrovane's standard error; @ROOT@ and @PORT@ stand for the paths
    std::string interruptAfter{};            // a signal goes out after this update line
    int interruptWith = SIGINT;              // SIGINT: no OK, the program ends itself ("END 2" last)
    int exitStatus = 0;                      // 1: the update's worker showed a box
    std::vector<std::string> nextStartLines{};  // a second start after the run shows these
    bool standIns = false;                   // the build's stand-ins (marked) instead of files without the mark
    bool firmwareIsPipe = false;             // a named pipe at the firmware's name, no writer
    std::string rewriteAfter{};              // after this update line the firmware file is written over in place
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// What follows a transfer that failed while the loader still runs: no rate brings NMEA back,
// the version read fails, and the sequence still finishes.
std::vector<std::string> AfterAFailedTransfer(std::vector<std::string> failure) {
    for (const std::string& line : {UpdateFailed, SwitchingBack, NoNmea, ReadFailed, Resetting, Finished})
        failure.push_back(line);
    return failure;
}

const std::vector<uint32_t> AllThreeRates = {115200, 57600, 38400};

// The firmware file's records: S0, 300 S3 of 16 bytes, S7.
std::vector<std::string> Records() {
    return updatefiles::SRecordWriter::records(updatefiles::FirmwareImage::make(16 * 300, NewVersion));
}

// Record 151 with its checksum one above what its bytes give.
std::string WithBadChecksum(std::string record) {
    const unsigned checksum = std::stoul(record.substr(record.size() - 4, 2), nullptr, 16);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", (checksum + 1) & 0xFFu);
    return record.replace(record.size() - 4, 2, digits);
}

// The box of a refused firmware file: before anything is sent.
std::string FileRefused(const std::string& where) {
    return "BOX \"Ferrovane\" \"Kelvo300_GPS_Firmware_R10.s, " + where +
           ". The update was not started: nothing was sent to the GPS receiver.\" none";
}

// The stand-in gate's refusal: @ROOT@ stands for the device root.
const std::string StandInsRefused =
    "BOX \"Ferrovane\" \"dlgsp2.bin and Kelvo300_GPS_Firmware_R10.s are the stand-in files for trying Ferrovane "
    "with the simulated receiver, and the receiver on COM2 was not recognised as the simulated one. A real receiver "
    "needs its maker's loader and firmware as dlgsp2.bin and Kelvo300_GPS_Firmware_R10.s in @ROOT@. The update was "
    "not started: nothing was sent to the GPS receiver.\" none";

// Rows that end within seconds (they also run under the sanitizers).
const Scenario InSeconds[] = {
    {.name = "PortHeldByAnotherProgram",  // at start; Update names the holder and starts nothing
     .portHeld = Hold::FlockAndExclusive,
     .updateRefused = true,
     .startLines = {PortBusy},
     .updateLines = {PortInUse},
     .finalStatus = "Ready",
     .traceLacks = {"H>R"},
     .stderrText = HolderExplained},
    {.name = "PortHeldInExclusiveModeAlone",  // as gpsd holds it: root is refused all the same
     .portHeld = Hold::ExclusiveAlone,
     .updateRefused = true,
     .startLines = {PortBusy},
     .updateLines = {PortInUse},
     .finalStatus = "Ready",
     .traceLacks = {"H>R"},
     .stderrText = HolderExplained},
    {.name = "LoaderFileMissing",  // the worker ends before sending anything; Update comes back
     .loaderMissing = true,
     .startLines = {ShowsOldVersion},
     .updateLines = {"ENABLE 1008 0", UpdateBack},
     .finalStatus = "Ready",
     .traceLacks = {"H>R"},
     .stderrText = "files: dlgsp2.bin -> @ROOT@/dlgsp2.bin: No such file or directory\n"},
    {.name = "FirmwareWithoutEndRecord",  // refused at the press; nothing is sent
     .firmware = Firmware::NoEndRecord,
     .updateRefused = true,
     .startLines = {ShowsOldVersion},
     .updateLines = {FileRefused("line 302: the file ends without an end record (S7 or S9)")},
     .finalStatus = "Ready",
     .traceLacks = {"H>R"}},
    {.name = "RecordCountAbove93",  // record 11's count field is 94: refused at the press
     .firmware = Firmware::CountAbove93,
     .updateRefused = true,
     .startLines = {ShowsOldVersion},
     .updateLines = {FileRefused("line 11: the record length 94 is above 93, the longest record the update can send")},
     .finalStatus = "Ready",
     .traceLacks = {"H>R"}},
    {.name = "LineEndsOfLfAlone",  // the transfer would cut records by their count: refused at the press
     .firmware = Firmware::LfOnly,
     .updateRefused = true,
     .startLines = {ShowsOldVersion},
     .updateLines = {FileRefused("line 1: the line does not end in CR LF")},
     .finalStatus = "Ready",
     .traceLacks = {"H>R"}},
    {.name = "BadChecksum",  // record 151's checksum one off: the loader would refuse it halfway
     .firmware = Firmware::BadChecksum,
     .updateRefused = true,
     .startLines = {ShowsOldVersion},
     .updateLines = {FileRefused("line 151: the checksum " + WithBadChecksum(Records()[150]).substr(44, 2) +
                                 " does not match the record (it should be " + Records()[150].substr(44, 2) + ")")},
     .finalStatus = "Ready",
     .traceLacks = {"H>R"}},
    {.name = "StandInsToAReceiverWithARealBanner",  // no announcement: the stand-ins are not sent
     .simArguments = {"--real-banner"},
     .updateRefused = true,
     .startLines = {"TEXT 1022 \"GSW3.2.2_3.1.00.12\""},
     .updateLines = {StandInsRefused},
     .finalStatus = "Ready",
     .traceLacks = {"H>R"},
     .standIns = true},
    {.name = "NamedPipeAtTheFirmwaresName",  // refused at once; nothing waits on the pipe
     .updateRefused = true,
     .startLines = {ShowsOldVersion},
     .updateLines = {"BOX \"Ferrovane\" \"Kelvo300_GPS_Firmware_R10.s is a named pipe, not a file: "
                     "@ROOT@/Kelvo300_GPS_Firmware_R10.s. The update was not started: nothing was sent to the GPS "
                     "receiver.\" none"},
     .finalStatus = "Ready",
     .traceLacks = {"H>R"},
     .firmwareIsPipe = true},
    {.name = "NmeaLinesLongerThanTheLineBuffer",  // the version is still read
     .simArguments = {"--long-lines"},
     .pressUpdate = false,
     .portOpenAtEnd = true,
     .startLines = {ShowsOldVersion},
     .finalStatus = "Ready",
     .traceHas = {"$GPTXT,01,01,02,"}},
};

// Rows that run a whole update: a minute or two each, three of them over a 60 s limit.
const Scenario InMinutes[] = {
    {.name = "SilentReceiver",  // takes the upload and the first record, answers nothing
     .simArguments = {"--silent"},
     .startLines = {ReadFailed},
     .updateLines = AfterAFailedTransfer({Transmitting}),
     .finalStatus = "Finished!",
     .switchRates = AllThreeRates,
     .traceHas = {"loader image received: 14316 bytes"},
     .traceLacks = {"R>H"},
     .exitStatus = 1},
    {.name = "NoVersionLine",  // flashed, but no attempt can see NMEA come back
     .simArguments = {"--no-version"},
     .startLines = {ReadFailed},
     .updateLines = {SwitchingBack, NoNmea, ReadFailed, Resetting, Finished},
     .finalStatus = "Finished!",
     .flash = Flash::Flashed,
     .switchRates = AllThreeRates,
     .traceHas = {"flash committed"},
     .traceLacks = {"PSRFTXT"},
     .exitStatus = 1},
    {.name = "NeverAcknowledges",  // the first record waits out its 60 s
     .simArguments = {"--never-ack"},
     .startLines = {ShowsOldVersion},
     .updateLines = AfterAFailedTransfer({Transmitting}),
     .finalStatus = "Finished!",
     .switchRates = AllThreeRates,
     .traceHas = {"loader image received: 14316 bytes"},
     .traceLacks = {"R>H 115200"},
     .exitStatus = 1},
    {.name = "ShortRefusal",  // "SE" for record 20
     .simArguments = {"--refuse-record", "20"},
     .startLines = {ShowsOldVersion},
     .updateLines = AfterAFailedTransfer({Refused}),
     .finalStatus = "Finished!",
     .switchRates = AllThreeRates,
     .traceHas = {"record 20 refused: refused by the fault knob"},
     .exitStatus = 1},
    {.name = "LongRefusal",  // "SE:3 -- bad S-Record" is no acknowledgement: the 60 s pass
     .simArguments = {"--refuse-record", "20", "--long-refusal"},
     .startLines = {ShowsOldVersion},
     .updateLines = AfterAFailedTransfer({}),
     .finalStatus = "Finished!",
     .switchRates = AllThreeRates,
     .traceHas = {"record 20 refused: refused by the fault knob", "SE:3 -- bad S-Re"},
     .exitStatus = 1},
    {.name = "FirmwareAt57600AfterTheUpdate",  // back at the second attempt
     .simArguments = {"--baud-after-update", "57600"},
     .startLines = {ShowsOldVersion},
     .updateLines = {SwitchingBack, Resetting, Finished},
     .finalStatus = "Finished!",
     .flash = Flash::Flashed,
     .switchRates = {115200, 57600},
     .traceHas = {"flash committed"}},
    {.name = "FirmwareAt38400AfterTheUpdate",  // back at the third attempt
     .simArguments = {"--baud-after-update", "38400"},
     .startLines = {ShowsOldVersion},
     .updateLines = {SwitchingBack, Resetting, Finished},
     .finalStatus = "Finished!",
     .flash = Flash::Flashed,
     .switchRates = AllThreeRates,
     .traceHas = {"flash committed"}},
    {.name = "NoReturnToNmeaAtAnyRate",  // one "Can not Switch to NMEA", and the sequence finishes
     .simArguments = {"--no-return-to-nmea"},
     .startLines = {ShowsOldVersion},
     .updateLines = {SwitchingBack, NoNmea, ReadFailed, Resetting, Finished},
     .finalStatus = "Finished!",
     .flash = Flash::Flashed,
     .switchRates = AllThreeRates,
     .traceHas = {"switch to NMEA (0x81) ignored: fault knob"},
     .exitStatus = 1},
    {.name = "HangUpInTheMiddleOfTheTransfer",  // after record 100; the port is gone for the link
     .simArguments = {"--hang-up-after-record", "100"},
     .startLines = {ShowsOldVersion},
     .updateLines = {"BOX \"ReceiveTargetResponse\" \"Cannot receive from UART\" none", UpdateFailed, SwitchingBack,
                     "BOX \"Error\" \"Unable to open COM2:, Error No.=2\" none", "TEXT 1010 \"serial not opened.\"",
                     UpdateBack},
     .finalStatus = "serial not opened.",
     .traceHas = {"hang-up: pty master closed"},
     .stderrText = PortGoneExplained,
     .exitStatus = 1},
    {.name = "LeftInSirfBinaryAt4800",  // as gpsd leaves it: switched back at start, then the update
     .simArguments = {"--start-binary", "4800"},
     .startLines = {ShowsOldVersion},
     .updateLines = {SwitchingBack, Resetting, Finished},
     .finalStatus = "Finished!",
     .flash = Flash::Flashed,
     .switchRates = {4800, 115200, 57600},
     .traceHas = {"receiver SiRF binary 4800 -> NMEA 4800", "flash committed"},
     .stderrText = "Ferrovane: the receiver spoke SiRF binary at 4800 baud, as gpsd leaves it; switched it back to NMEA at 4800 baud\n",
     .nextStartLines = {ShowsNewVersion}},
    {.name = "LeftInNmeaAt38400",  // found after the 4800 read, brought to 4800 by $PSRF100
     .simArguments = {"--start-nmea", "38400"},
     .startLines = {ShowsOldVersion},
     .updateLines = {SwitchingBack, Resetting, Finished},
     .finalStatus = "Finished!",
     .flash = Flash::Flashed,
     .switchRates = {115200, 57600},
     .traceHas = {"receiver NMEA 38400 -> NMEA 4800", "flash committed"},
     .stderrText = "Ferrovane: the receiver spoke NMEA at 38400 baud; switched it back to 4800 baud\n",
     .nextStartLines = {ShowsNewVersion}},
    {.name = "SigintInTheMiddleOfTheRecords",  // refused with one line; the update finishes, then the program ends
     .startLines = {ShowsOldVersion},
     .updateLines = {"PROGRESS 1013 100", "PROGRESS 1013 0", "PROGRESS 1013 50", SwitchingBack, Resetting, Finished,
                     "END 2"},
     .finalStatus = "Finished!",
     .flash = Flash::Flashed,
     .switchRates = {115200, 57600},
     .traceHas = {"flash committed"},
     .stderrText = "Ferrovane: an update is running; the program ends by itself when the update has ended\n",
     .interruptAfter = "PROGRESS 1013 50"},
    {.name = "FirmwareRewrittenInTheMiddleOfTheRecords",  // the flash gets the file as it was at the press
     .startLines = {ShowsOldVersion},
     .updateLines = {"PROGRESS 1013 100", "PROGRESS 1013 0", "PROGRESS 1013 50", SwitchingBack, Resetting, Finished},
     .finalStatus = "Finished!",
     .flash = Flash::Flashed,
     .switchRates = {115200, 57600},
     .traceHas = {"flash committed"},
     .rewriteAfter = "PROGRESS 1013 50"},
    {.name = "CtrlZInTheMiddleOfTheRecords",  // refused with one line; the process runs on, the update finishes
     .startLines = {ShowsOldVersion},
     .updateLines = {"PROGRESS 1013 100", "PROGRESS 1013 0", "PROGRESS 1013 50", SwitchingBack, Resetting, Finished},
     .finalStatus = "Finished!",
     .flash = Flash::Flashed,
     .switchRates = {115200, 57600},
     .traceHas = {"flash committed"},
     .stderrText = "Ferrovane: an update is running and must not be suspended; it goes on\n",
     .interruptAfter = "PROGRESS 1013 50",
     .interruptWith = SIGTSTP},
};

std::string FirmwareFile(Firmware kind) {
    std::vector<std::string> records = Records();
    std::string text;
    switch (kind) {
    case Firmware::Sound: break;
    case Firmware::NoEndRecord: records.pop_back(); break;
    case Firmware::CountAbove93: records[10].replace(2, 2, "94"); break;
    case Firmware::LfOnly:
        for (std::string& record : records) record.erase(record.size() - 2, 1);
        break;
    case Firmware::BadChecksum: records[150] = WithBadChecksum(records[150]); break;
    }
    for (const std::string& record : records) text += record;
    return text;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

class FerrovaneFaults : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("ferrovane-fault-" + std::to_string(::getpid()) + "-" + GetParam().name);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override {
        program.reset();
        if (held >= 0) ::close(held);
        if (sim) sim->stop();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // Opens the port and holds it the way the row says.
    void HoldPort(const std::string& port, Hold how) {
        held = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held, 0);
        if (how == Hold::FlockAndExclusive) {
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);
    }
    // This process as Ferrovane names a holder on standard error: "fault_pty_tests" (pid 4242);
    // inside a quoted field of the console, its quotes are escaped.
    static std::string ThisProcess(bool inAField = false) {
        std::ifstream comm("/proc/self/comm");
        std::string name;
        std::getline(comm, name);
        const std::string quote = inAField ? "\\\"" : "\"";
        return quote + name + quote + " (pid " + std::to_string(::getpid()) + ")";
    }
    // The explanation's list of this machine's USB serial ports.
    static std::string UsbPortLines() {
        const auto ports = platform::SysfsPortCandidates().list();
        if (ports.empty()) return "serial: No USB serial port is there now.\n";
        std::string lines = "serial: The USB serial ports there now:\n";
        for (const auto& port : ports) lines += "serial: " + platform::toUtf8(platform::ReceiverSearch::portName(port)) + "\n";
        return lines;
    }

    std::filesystem::path root;
    int held = -1;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<FerrovaneConsole> program;
};

}  // namespace

TEST_P(FerrovaneFaults, EndsWithItsBoxesAndStatusAndLeavesNothingOpen) {
    const Scenario& row = GetParam();
    const auto deadline = std::chrono::steady_clock::now() + 300s;
    const std::vector<uint8_t> oldImage = updatefiles::FirmwareImage::make(16 * 300, OldVersion, 3);
    const std::vector<uint8_t> data = updatefiles::FirmwareImage::make(16 * 300, NewVersion);
    const auto loader = row.standIns ? updatefiles::LoaderImage::standIn() : updatefiles::LoaderImage::make();
    if (!row.loaderMissing) std::ofstream(root / "dlgsp2.bin", std::ios::binary) << Text(loader);
    const fs::path firmwarePath = root / "Kelvo300_GPS_Firmware_R10.s";
    if (row.firmwareIsPipe) {
        ASSERT_EQ(::mkfifo(firmwarePath.c_str(), 0600), 0);
    } else if (row.standIns) {
        std::ofstream(firmwarePath, std::ios::binary)
            << updatefiles::SRecordWriter::file(updatefiles::FirmwareImage::standIn(16 * 300, NewVersion));
    } else {
        std::ofstream(firmwarePath, std::ios::binary) << FirmwareFile(row.firmware);
    }
    std::ofstream(root / "flash.bin", std::ios::binary) << Text(oldImage);

    const std::string port = (root / "COM2").string();
    std::vector<std::string> simArguments = {"--no-pacing", "--flash", (root / "flash.bin").string(), "--trace",
                                             (root / "trace.txt").string(), "--link", port};
    simArguments.insert(simArguments.end(), row.simArguments.begin(), row.simArguments.end());
    sim = std::make_unique<SimProcess>(RECEIVER_SIM_PATH, simArguments);
    ASSERT_TRUE(sim->started());
    if (row.portHeld != Hold::None) {
        ASSERT_NO_FATAL_FAILURE(HoldPort(port, row.portHeld));
    }
    const auto named = [&](std::vector<std::string> lines) {
        for (std::string& line : lines) line = Replace(Replace(line, "@HOLDER@", ThisProcess(true)), "@ROOT@", root.string());
        return lines;
    };

    program = std::make_unique<FerrovaneConsole>(FERROVANE_PATH, port, root, root / "stderr.txt");
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(program->waitForWarning(deadline)) << program->transcriptText();
    // What is open before the port ever was: all that may be open at the end.
    const std::vector<std::string> before = ProcessFigures::descriptors(program->pid());
    program->send("ok");
    ASSERT_TRUE(program->follow(named(row.startLines), deadline)) << program->transcriptText();
    if (row.pressUpdate) {
        program->send("press Update");
        // Up to the line after which the signal goes out (all of them without one), then the rest.
        const std::string& splitAfter = row.interruptAfter.empty() ? row.rewriteAfter : row.interruptAfter;
        auto rest = std::find(row.updateLines.begin(), row.updateLines.end(), splitAfter);
        if (rest != row.updateLines.end()) ++rest;
        ASSERT_TRUE(program->follow(named({row.updateLines.begin(), rest}), deadline)) << program->transcriptText();
        if (!row.interruptAfter.empty()) {
            program->signal(row.interruptWith);
            // Longer than a signal takes to act: a program it stopped would be stopped by now.
            std::this_thread::sleep_for(2s);
            EXPECT_NE(ProcessFigures::state(program->pid()), 'T') << "stopped in the middle of the update";
        }
        // As cp does: the same file, truncated and written again, with another firmware.
        if (!row.rewriteAfter.empty())
            std::ofstream(firmwarePath, std::ios::binary | std::ios::trunc)
                << updatefiles::SRecordWriter::file(updatefiles::FirmwareImage::make(16 * 400, "9.9.9.99.99", 11));
        ASSERT_TRUE(program->follow(named({rest, row.updateLines.end()}), deadline)) << program->transcriptText();
    }
    if (row.updateRefused) {
        program->send("press Update");
        ASSERT_TRUE(program->follow(named(row.updateLines), deadline)) << "refused again" << program->transcriptText();
    }
    const bool endsItself = !row.updateLines.empty() && row.updateLines.back() == "END 2";
    if (!endsItself) {
        // The port is the link's pty; nothing else may have been opened and kept.
        const std::string pty = " -> " + sim->ptyPath();
        std::vector<std::string> after = ProcessFigures::descriptors(program->pid());
        const auto onPort = std::erase_if(after, [&](const std::string& fd) { return fd.ends_with(pty); });
        EXPECT_EQ(after, before) << "the files are closed";
        EXPECT_EQ(onPort, row.portOpenAtEnd ? 1u : 0u) << "the port is closed, or held by the idle dialog";
        EXPECT_EQ(program->quit(10s), row.exitStatus) << program->transcriptText();
    } else {
        EXPECT_EQ(program->waitExit(10s), row.exitStatus) << "it did not end by itself\n" << program->transcriptText();
    }
    if (!row.nextStartLines.empty()) {
        // The receiver the update left: a second start reads it as it is.
        FerrovaneConsole next(FERROVANE_PATH, port, root, root / "stderr-next.txt");
        ASSERT_TRUE(next.started());
        ASSERT_TRUE(next.waitForWarning(deadline)) << next.transcriptText();
        next.send("ok");
        ASSERT_TRUE(next.follow(row.nextStartLines, deadline)) << next.transcriptText();
        EXPECT_EQ(next.quit(10s), 0) << next.transcriptText();
        EXPECT_EQ(next.boxes(), std::vector<std::string>{}) << next.transcriptText();
        EXPECT_EQ(SimProcess::readFile((root / "stderr-next.txt").string()), "") << "nothing to bring back";
    }
    ASSERT_EQ(sim->stop(), 0);

    std::vector<const std::vector<std::string>*> shown = {&row.startLines, &row.updateLines};
    if (row.updateRefused) shown.push_back(&row.updateLines);
    std::vector<std::string> boxes;
    for (const auto* lines : shown)
        for (const std::string& line : named(*lines))
            if (line.rfind("BOX ", 0) == 0) boxes.push_back(line);
    EXPECT_EQ(program->boxes(), boxes) << program->transcriptText();
    EXPECT_EQ(program->lastStatus(), row.finalStatus);
    bool updateCameBack = false, updateWentOff = false;
    for (const std::string& line : program->transcript()) {
        EXPECT_NE(line.rfind("ERROR", 0), 0u) << line;
        updateCameBack |= line == UpdateBack;
        updateWentOff |= line == "ENABLE 1008 0";
    }
    // After a completed sequence Update stays disabled; after an early end it comes back; a refused
    // press never takes it away.
    EXPECT_EQ(updateCameBack, row.pressUpdate && !row.updateRefused && row.finalStatus != "Finished!");
    EXPECT_EQ(updateWentOff, row.pressUpdate && !row.updateRefused);

    EXPECT_EQ(SimProcess::readFile((root / "flash.bin").string()), Text(row.flash == Flash::Flashed ? data : oldImage));
    const std::string trace = SimProcess::readFile((root / "trace.txt").string());
    EXPECT_EQ(testing_support::SwitchFrameRatesInTrace(trace), row.switchRates);
    for (const std::string& text : row.traceHas) EXPECT_NE(trace.find(text), std::string::npos) << text;
    for (const std::string& text : row.traceLacks) EXPECT_EQ(trace.find(text), std::string::npos) << text;
    EXPECT_EQ(SimProcess::readFile((root / "stderr.txt").string()),
              Replace(Replace(Replace(Replace(row.stderrText, "@ROOT@", root.string()), "@PORT@", port), "@HOLDER@",
                                      ThisProcess()),
                      "@USB_PORTS@", UsbPortLines()));
}

INSTANTIATE_TEST_SUITE_P(InSeconds, FerrovaneFaults, ::testing::ValuesIn(InSeconds),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(InMinutes, FerrovaneFaults, ::testing::ValuesIn(InMinutes),
                         [](const auto& info) { return std::string(info.param.name); });
