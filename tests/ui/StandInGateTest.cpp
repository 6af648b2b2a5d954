// SPDX-License-Identifier: GPL-2.0-or-later
// The stand-in files go to the simulated receiver alone: Update sends files with the stand-in mark
// only when the read that found the version saw the simulated receiver announce itself, and the
// maker's files (no mark) go to any receiver as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/Text.h"
#include "tests/support/ScopedEnv.h"
#include "tests/ui/DialogFixture.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/ui/CUpdateToolDlg.h"
#include "updatetool/ui/Resource.h"

using testing_support::TestFrontEnd;

namespace {

// The version written into every firmware image here; the runs that go through compare the
// receiver's flash with the same `data` bytes.
const std::string NewVersion = "2.4.13.03.10";

// Sets how the simulated receiver answers during the version read at start. Only RealBanner and
// Silent become sim fault options; CutAnnouncement is applied after that read by setting
// simulatedReceiver to Unsure.
enum class Receiver {
    Simulated,         // announces itself before each version line
    RealBanner,        // a real receiver's version line, no announcement
    Silent,            // "Read Failed!" at the start
    CutAnnouncement,   // the start's read could not tell: Update listens once more
};

// One table row: whether each of the two files comes from standIn() rather than make(), which
// receiver is attached, and the box that the Update press must show.
struct GateCase {
    const char* legend;
    bool standInLoader, standInFirmware;
    Receiver receiver;
    std::string box;  // "" : the update runs to "Finished!" and the flash holds the firmware
};

// Read through DEVICE_ROOT in the test body, and it also appears inside the expected refusal text,
// so the box must name the same directory.
const std::string Root = (std::filesystem::temp_directory_path() / "stand-in-gate-root").string();
// An expected box is one of three openings plus Rest. Both names the two files; the one-file cases
// name only the marked file.
const std::string Both = "dlgsp2.bin and Kelvo300_GPS_Firmware_R10.s are the stand-in files";
const std::string Rest =
    " for trying Ferrovane with the simulated receiver, and the receiver on COM2 was not recognised as the "
    "simulated one. A real receiver needs its maker's loader and firmware as dlgsp2.bin and "
    "Kelvo300_GPS_Firmware_R10.s in " + Root + ". The update was not started: nothing was sent to the GPS receiver.";

// gtest prints a failing case by its legend through this overload, instead of dumping the struct's
// bytes.
void PrintTo(const GateCase& c, std::ostream* out) { *out << c.legend; }

class StandInGate : public testing_support::DialogFixture, public testing::WithParamInterface<GateCase> {};

}  // namespace

TEST_P(StandInGate, StandInsGoToTheSimulatedReceiverAlone) {
    const GateCase& c = GetParam();
    // DEVICE_ROOT points at Root for the test body, so the directory the dialog names matches
    // Rest.
    testing_support::ScopedEnv root("DEVICE_ROOT", Root.c_str());
    sim::Options options;
    // The options must be set before useReceiverWith so the receiver behaves this way from the
    // start read on. Simulated and CutAnnouncement set no fault.
    options.faults.realBanner = c.receiver == Receiver::RealBanner;
    options.faults.silent = c.receiver == Receiver::Silent;
    useReceiverWith(options);
    const auto loader = c.standInLoader ? updatefiles::LoaderImage::standIn() : updatefiles::LoaderImage::make();
    files.put(L"\\dlgsp2.bin", std::string(loader.begin(), loader.end()));
    // 16 * 200 bytes give 200 data records of 16 bytes each.
    const auto data = c.standInFirmware ? updatefiles::FirmwareImage::standIn(16 * 200, NewVersion)
                                        : updatefiles::FirmwareImage::make(16 * 200, NewVersion);
    files.put(L"\\Kelvo300_GPS_Firmware_R10.s", updatefiles::SRecordWriter::file(data));

    runDialog([&](TestFrontEnd& ui) {
        // The start timer runs the version read whose announcement decides whether marked files
        // may be sent.
        ui.fireTimer(StartTimerId);
        // The read began inside the announcement: the version was found, the announcement cut off.
        if (c.receiver == Receiver::CutAnnouncement) simulatedReceiver = SimulatedReceiver::Unsure;
        // After this, the log holds only what the Update press shows.
        ui.clearLog();
        ui.press(IDC_UPDATE);
        // On a refusal, no worker thread starts, the button is enabled again, both file handles
        // are closed and the port is released.
        if (!c.box.empty()) {
            EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{"box owned \"Ferrovane\" \"" + c.box + "\""});
            EXPECT_EQ(threads.started(), 0);
            EXPECT_TRUE(ui.control(IDC_UPDATE).enabled) << "Update comes back";
            EXPECT_FALSE(loaderFile || firmwareFile);
            EXPECT_FALSE(GpsPort.handle);
        } else {
            EXPECT_TRUE(ui.logOf({"box"}).empty());
        }
        // Each round serves the window thread for up to 1 ms and ticks timer 1 while it runs,
        // capped at 20000 rounds. After a refusal, started() is 0 and exitCodes() is empty, so the
        // loop ends at once.
        for (int i = 0; i < 20000 && static_cast<size_t>(threads.started()) != threads.exitCodes().size(); ++i) {
            ui.serveUntil([&] { return !threads.exitCodes().empty(); }, std::chrono::milliseconds(1));
            if (ui.timerRunning(StatusTimerId)) ui.fireTimer(StatusTimerId);
        }
        threads.joinAll();
        // Only a tick copies the worker's last status into IDC_STATUS. After a refusal the text
        // stays "Ready".
        ui.fireTimer(StatusTimerId);
        EXPECT_EQ(ui.text(IDC_STATUS), c.box.empty() ? L"Finished!" : L"Ready");
        ui.okCommand();
    });
    // A refused press must leave the receiver without records or loader uploads. Any write it saw
    // is empty or starts with '$', so it is an NMEA sentence from the start read.
    if (c.box.empty()) {
        EXPECT_EQ(ports->receiver().flashImage(), data);
    } else {
        EXPECT_EQ(ports->receiver().recordsAccepted(), 0u);
        EXPECT_EQ(ports->receiver().loaderUploads(), 0u);
        for (const auto& written : ports->writes())
            EXPECT_TRUE(written.bytes.empty() || written.bytes[0] == '$') << "only NMEA before the refusal";
    }
}

// Seven rows. Only the simulated receiver, the unmarked files, and the cut announcement that
// Update listens past run to "Finished!".
INSTANTIATE_TEST_SUITE_P(
    Table, StandInGate,
    testing::Values(
        GateCase{"stand-ins to the simulated receiver", true, true, Receiver::Simulated, ""},
        GateCase{"stand-ins to a receiver with a real banner", true, true, Receiver::RealBanner, Both + Rest},
        GateCase{"stand-ins after Read Failed! at the start", true, true, Receiver::Silent, Both + Rest},
        GateCase{"the stand-in firmware beside a maker's loader, to a real receiver", false, true,
                 Receiver::RealBanner, "Kelvo300_GPS_Firmware_R10.s is a stand-in file" + Rest},
        GateCase{"the stand-in loader beside a maker's firmware, to a real receiver", true, false,
                 Receiver::RealBanner, "dlgsp2.bin is a stand-in file" + Rest},
        GateCase{"a maker's files, unmarked, to a real receiver: as ever", false, false, Receiver::RealBanner, ""},
        GateCase{"an announcement cut off at the start: Update listens to the next version line", true, true,
                 Receiver::CutAnnouncement, ""}),
    [](const testing::TestParamInfo<GateCase>& info) { return "Case" + std::to_string(info.index); });
