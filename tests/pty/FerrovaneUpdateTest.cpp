// SPDX-License-Identifier: GPL-2.0-or-later
// Ferrovane's Update on the console against the receiver-sim program over a pseudo-terminal,
// unpaced, in real time: the whole firmware update of a small file. The faults, a refused record
// among them, are in FerrovaneFaultTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <unistd.h>

#include "tests/support/FerrovaneConsole.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TraceText.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"

using testing_support::FerrovaneConsole;
using testing_support::SimProcess;
using namespace std::chrono_literals;

namespace {

// The version written into the generated firmware image. After the update, the first test starts
// the program again and expects it to show this version in text 1022. Before the update, Start
// waits there for "2.3.2.01.07" instead.
const std::string NewVersion = "5.6.7.89.01";

// Turns a relative limit into an absolute steady_clock point at the moment of the call, so each
// wait below gets its own budget instead of sharing one.
FerrovaneConsole::Deadline In(std::chrono::seconds limit) { return std::chrono::steady_clock::now() + limit; }

// Copies the bytes unchanged into a string, so images can be written with WriteFile and compared
// with files read back as strings.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    // Binary mode keeps the bytes as they are. The temporary stream is flushed and closed at the
    // end of the statement, so the file is complete before any process starts.
    std::ofstream(path, std::ios::binary) << content;
}

class FerrovaneUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps parallel test processes apart, and remove_all clears
        // whatever an earlier run with the same id left behind.
        root = std::filesystem::temp_directory_path() / ("ferrovane-update-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        loader = Text(updatefiles::LoaderImage::make());
        // 16 * 300 = 4800 bytes of image, and the simulator's flash.bin must end up equal to
        // exactly these bytes.
        data = updatefiles::FirmwareImage::make(16 * 300, NewVersion);
        WriteFile(root / "dlgsp2.bin", loader);
        // Only the .s file is read back later, in the trace test, to size the S-records that must
        // appear on the wire.
        WriteFile(root / "Kelvo300_GPS_Firmware_R10.s", updatefiles::SRecordWriter::file(data));
    }
    // Starts the unpaced simulator so that it writes its flash and loader into root, then starts
    // the program on the simulator's pty with root as its folder. It dismisses the opening warning
    // with "ok" and waits until the version appears. A failed ASSERT here returns only from Start,
    // not from the calling test.
    void Start(std::vector<std::string> simArguments, const std::vector<std::string>& programArguments = {}) {
        // simArguments is taken by value so the caller's list can be extended here.
        for (const char* a : {"--no-pacing", "--flash"}) simArguments.push_back(a);
        simArguments.push_back((root / "flash.bin").string());
        simArguments.push_back("--loader");
        simArguments.push_back((root / "loader.bin").string());
        sim = std::make_unique<SimProcess>(RECEIVER_SIM_PATH, simArguments);
        ASSERT_TRUE(sim->started());
        program = std::make_unique<FerrovaneConsole>(FERROVANE_PATH, sim->ptyPath(), root, root / "stderr.txt",
                                                     programArguments);
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(program->waitForWarning(In(10s))) << Transcript();
        program->send("ok");
        ASSERT_TRUE(program->follow({"TEXT 1022 \"2.3.2.01.07\""}, In(20s))) << Transcript();
    }
    void TearDown() override {
        // The program is destroyed before the simulator is stopped. The error_code overload keeps
        // a failed removal from throwing.
        program.reset();
        if (sim) sim->stop();
        sim.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // Used in failure messages, and empty when Start failed before the program was created.
    std::string Transcript() const { return program ? program->transcriptText() : std::string(); }
    // The texts of the status line, in order, without the percentages.
    std::vector<std::string> StatusTexts() const {
        std::vector<std::string> texts;
        for (const std::string& line : program->transcript()) {
            if (line.rfind("TEXT 1010 \"", 0) != 0) continue;
            // The prefix TEXT 1010 plus its opening quote is 11 characters and the closing quote
            // is one more. A 17-character line ending in "Ready" and its quote gives substr(11,
            // 5), which is Ready.
            std::string text = line.substr(11, line.size() - 12);
            // Texts ending in % are progress figures and are left out, so only the named steps
            // remain.
            if (!text.ends_with("%")) texts.push_back(text);
        }
        return texts;
    }

    std::filesystem::path root;
    std::string loader;
    std::vector<uint8_t> data;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<FerrovaneConsole> program;
};

}  // namespace

TEST_F(FerrovaneUpdate, UpdatesTheReceiverFromSwitchToBinaryToFinished) {
    Start({});
    program->send("press Update");
    // Control 1008 must go disabled as soon as Update is pressed.
    ASSERT_TRUE(program->follow({"ENABLE 1008 0"}, In(5s))) << Transcript();
    ASSERT_TRUE(program->follow({"TEXT 1010 \"Finished!\""}, In(150s))) << Transcript();
    ASSERT_EQ(program->quit(10s), 0) << Transcript();

    // Started again, Ferrovane reads and shows the version of the firmware it flashed.
    FerrovaneConsole again(FERROVANE_PATH, sim->ptyPath(), root, root / "stderr-again.txt");
    ASSERT_TRUE(again.waitForWarning(In(10s))) << again.transcriptText();
    again.send("ok");
    EXPECT_TRUE(again.follow({"TEXT 1022 \"" + NewVersion + "\""}, In(20s))) << again.transcriptText();
    EXPECT_EQ(again.quit(10s), 0);
    // The simulator is stopped only now, so the second program met the receiver state and flash
    // the first one left.
    ASSERT_EQ(sim->stop(), 0);

    EXPECT_EQ(SimProcess::readFile((root / "flash.bin").string()), Text(data)) << "the flash holds the file's data";
    EXPECT_EQ(SimProcess::readFile((root / "loader.bin").string()), loader);
    // In the order of the sequence; a text that the next one follows within a tick of the
    // dialog's timer (500 ms) may be skipped, but these stay long enough to be seen.
    const std::vector<std::string> order = {
        "Ready", "Switch to SiRF Binary protocal...", "Sending update command...",
        "Transmitting target loader binary file..", "Waiting...", "Transmitting target S-records file..",
        "Switch to NMEA mode.wait...", "Firmware upgrade finished.", "Reset GPS module...", "Finished!"};
    const std::vector<std::string> seen = StatusTexts();
    // at holds the index in order of the last text seen, and each search starts there. A text may
    // therefore repeat and later ones may be skipped, but going back fails. For the sequence
    // Ready, Waiting..., Ready, the second Ready is searched from index 4 and not found.
    size_t at = 0;
    for (const std::string& text : seen) {
        const auto found = std::find(order.begin() + static_cast<long>(at), order.end(), text);
        ASSERT_NE(found, order.end()) << text << " out of order\n" << Transcript();
        at = static_cast<size_t>(found - order.begin());
    }
    for (const char* lasting : {"Switch to SiRF Binary protocal...", "Sending update command...", "Waiting...",
                                "Switch to NMEA mode.wait...", "Finished!"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), lasting), seen.end()) << lasting;
    int boxes = 0;
    for (const std::string& line : program->transcript()) {
        // rfind with position 0 is a starts-with test, and the bool adds 0 or 1 for each line.
        boxes += line.rfind("BOX", 0) == 0;
        EXPECT_NE(line, "ENABLE 1008 1") << "Update stays disabled after a completed update";
    }
    EXPECT_EQ(boxes, 1) << "the warning, and no box after it";
    // Control 1013 must show both 50 and 100 somewhere in the transcript, in any order.
    bool sawLoaderPercent = false, saw100 = false;
    for (const std::string& line : program->transcript()) {
        sawLoaderPercent |= line == "PROGRESS 1013 50";
        saw100 |= line == "PROGRESS 1013 100";
    }
    EXPECT_TRUE(sawLoaderPercent && saw100) << Transcript();
}

// What the program's trace says went over the line is what the receiver's side saw: the same
// bytes in the same order, both ways, each at the same rate (4800, then 38400 and 115200 for the
// loader and the records, and the return to NMEA).
TEST_F(FerrovaneUpdate, ItsTraceHasTheBytesAndRatesTheReceiverSawBothWays) {
    const auto simTrace = root / "receiver-trace.txt", programTrace = root / "ferrovane-trace.txt";
    // Both processes write a trace of the bytes they exchanged with their rates, and the program's
    // trace also holds notes on what it did with the port.
    Start({"--trace", simTrace.string()}, {"--trace", programTrace.string()});
    program->send("press Update");
    ASSERT_TRUE(program->follow({"TEXT 1010 \"Finished!\""}, In(150s))) << Transcript();
    ASSERT_EQ(program->quit(10s), 0) << Transcript();
    ASSERT_EQ(sim->stop(), 0);

    const auto ours = testing_support::ReadTrace(SimProcess::readFile(programTrace.string()));
    const auto theirs = testing_support::ReadTrace(SimProcess::readFile(simTrace.string()));
    EXPECT_EQ(ours.badLines, 0);
    const size_t records = SimProcess::readFile((root / "Kelvo300_GPS_Firmware_R10.s").string()).size();
    // Requiring more bytes than the loader and the S-record file together keeps the equality
    // checks below from passing on two traces cut short in the same way.
    ASSERT_GT(theirs.toReceiver.size(), loader.size() + records) << "the whole update is in the simulator's trace";
    // The sequences are compared whole, so a missing, extra or reordered byte in either direction
    // fails.
    EXPECT_TRUE(ours.toReceiver == theirs.toReceiver) << "host to receiver: " << ours.toReceiver.size() << " bytes traced, "
                                                      << theirs.toReceiver.size() << " received";
    EXPECT_TRUE(ours.toHost == theirs.toHost) << "receiver to host: " << ours.toHost.size() << " bytes traced, "
                                              << theirs.toHost.size() << " sent";
    // Collects the distinct rates the program sent at, and the set must be exactly these four.
    std::set<uint32_t> rates;
    for (const auto& byte : ours.toReceiver) rates.insert(byte.baud);
    EXPECT_EQ(rates, (std::set<uint32_t>{4800, 38400, 57600, 115200}));
    // True when the note occurs anywhere among the program's trace notes.
    const auto has = [&](const std::string& note) {
        return std::find(ours.notes.begin(), ours.notes.end(), note) != ours.notes.end();
    };
    EXPECT_TRUE(has("COM2: opened (" + sim->ptyPath() + ")"));
    EXPECT_TRUE(has("COM2: settings 38400 8N1, word 0x0001"));
    EXPECT_TRUE(has("COM2: settings 115200 8N1, word 0x0001"));
    EXPECT_TRUE(has("COM2: DTR on (refused: no modem lines)")) << "the link raises DTR: a pty has none";
    EXPECT_TRUE(has("COM2: closed"));
}
