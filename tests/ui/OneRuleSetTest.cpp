// SPDX-License-Identifier: GPL-2.0-or-later
// One set of the receiver's rules: each file of the table goes through the check at Update, through
// ferrovane-checkfiles and through the simulated receiver (the real transfer into its boot mode and
// loader), and all three take it or all three refuse it, at the same record. Each faulty file here
// once passed the check at Update and was refused halfway by the simulated loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Text.h"
#include "tests/support/LinkFixture.h"
#include "tools/CheckFiles.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReturnToNmea.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/transfer/LoaderUpload.h"
#include "updatetool/transfer/SRecordTransfer.h"
#include "updatetool/ui/UpdateFilesCheck.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const std::vector<uint8_t> Data = updatefiles::FirmwareImage::make(16 * 200, "2.4.13.03.10");
const std::vector<uint8_t> Loader = updatefiles::LoaderImage::make(300);

Lines records() { return updatefiles::SRecordWriter::records(Data); }

std::string join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Case {
    const char* legend;
    std::string loader;
    std::string firmware;
    std::string atUpdate;    // in the box's text; "" : sound
    std::string checkfiles;  // a line of ferrovane-checkfiles' report; "" : sound
    std::string simulator;   // the simulated receiver's refusal; "" : it flashes the data
};

class OneRuleSet : public testing_support::LinkFixture {
protected:
    // The transfer of both files into a receiver in boot mode, as the worker runs it after the
    // flash-update command; what the receiver refused ("" when it took everything).
    std::string simulatedReceiverTakes(const Case& c, bool& flashed) {
        sim::Options options;
        options.startState = static_cast<uint32_t>(sim::Mode::LoaderUpload);
        useReceiver(options);
        OpenGpsPort(true);
        ChangeGpsPortBaud(115200);
        files.put(L"dlgsp2.bin", c.loader);
        files.put(L"Kelvo300_GPS_Firmware_R10.s", c.firmware);
        loaderFile = files.openForReading(L"dlgsp2.bin");
        firmwareFile = files.openForReading(L"Kelvo300_GPS_Firmware_R10.s");
        TransmitTargetLoader();
        const int result = TransmitS_RecordFile();
        ports->receiver().advanceTo(clock.nowMs() + 2000);
        flashed = result == 2 && ports->receiver().flashCommits() == 1;
        ReleasePortsAndFiles();
        if (!ports->receiver().lastUploadProblem().empty()) return "upload: " + ports->receiver().lastUploadProblem();
        for (const auto& note : ports->receiver().traceNotes())
            if (note.text.find(" refused: ") != std::string::npos) return note.text;
        return "";
    }
};

}  // namespace

TEST_F(OneRuleSet, TheCheckAtUpdateFerrovaneCheckfilesAndTheSimulatedLoaderAgree) {
    Lines swapped = records();
    std::swap(swapped[99], swapped[100]);
    Lines beyond = records();
    const std::vector<uint8_t> sixteen(16, 0x41);
    beyond[149] = updatefiles::SRecordWriter::record('3', 0x01000000, sixteen.data(), sixteen.size());
    Lines lfAlone = records();
    lfAlone[2] = "S1050000414277X\n";
    const Case cases[] = {
        {"sound files", text(Loader), join(records()), "", "", ""},
        {"two records swapped", text(Loader), join(swapped),
         "Kelvo300_GPS_Firmware_R10.s, line 101: the address 00000620 is below the end of the data before it",
         "firmware: line 101: address 00000620 is below the end of the data before it (00000640)",
         "record 101 refused: address 00000620 below the end of the previous data (00000640)"},
        {"records at 0x01000000, past the 16 MiB flash", text(Loader), join(beyond),
         "Kelvo300_GPS_Firmware_R10.s, line 150: the data reach up to 01000010, beyond the end of the receiver's flash",
         "firmware: line 150: data up to 01000010 goes beyond the loader's flash (01000000)",
         "record 150 refused: data up to 01000010 beyond the end of the flash (01000000)"},
        {"a 1.5 MiB loader", std::string(1'572'864, 'L'), join(records()),
         "dlgsp2.bin holds 1572864 bytes, more than the 1048576 bytes the receiver's boot mode takes",
         "loader: 1572864 bytes, more than boot mode takes (1048576 bytes)",
         "upload: announced length 1572864 exceeds 1048576 bytes"},
        {"a character where CR belongs, then LF alone", text(Loader), join(lfAlone),
         "Kelvo300_GPS_Firmware_R10.s, line 3: the line does not end in CR LF",
         "firmware: line 3: the line ends in LF alone, not CR LF",
         "record 3 refused: line does not end in CR LF"},
    };
    char pattern[] = "/tmp/one-rule-set-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The check at Update.
        files.put(L"dlgsp2.bin", c.loader);
        files.put(L"Kelvo300_GPS_Firmware_R10.s", c.firmware);
        const std::string refusal =
            platform::toUtf8(TakeUpdateFiles(L"dlgsp2.bin", L"Kelvo300_GPS_Firmware_R10.s").refusal);
        if (c.atUpdate.empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(refusal.rfind(c.atUpdate, 0), 0u) << refusal;
        }

        // ferrovane-checkfiles.
        std::ofstream(folder / "dlgsp2.bin", std::ios::binary | std::ios::trunc) << c.loader;
        std::ofstream(folder / "fw.s", std::ios::binary | std::ios::trunc) << c.firmware;
        std::ostringstream report;
        const int status = checkfiles::checkFiles(folder / "dlgsp2.bin", folder / "fw.s", report);
        EXPECT_EQ(status, c.checkfiles.empty() ? checkfiles::ExitSound : checkfiles::ExitProblem) << report.str();
        if (!c.checkfiles.empty()) {
            EXPECT_NE(report.str().find("\n" + c.checkfiles), std::string::npos) << report.str();
        }

        // The simulated receiver, through the transfer.
        bool flashed = false;
        EXPECT_EQ(simulatedReceiverTakes(c, flashed), c.simulator);
        EXPECT_EQ(flashed, c.simulator.empty());
        if (flashed) {
            EXPECT_EQ(ports->receiver().flashImage(), Data);
        }
    }
    fs::remove_all(folder);
}
