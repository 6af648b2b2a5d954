// Ferrovane's Update on the console against the receiver-sim program over a pseudo-terminal,
// unpaced, in real time: the whole firmware update of a small file. The faults, a refused record
// among them, are in FerrovaneFaultTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "receiver-sim/FirmwareImage.h"
#include "receiver-sim/LoaderImage.h"
#include "receiver-sim/SRecordWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/ui/LineReader.h"

using testing_support::ChildProcess;
using testing_support::LineReader;
using testing_support::SimProcess;
using namespace std::chrono_literals;

namespace {

const std::string NewVersion = "5.6.7.89.01";

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class FerrovaneUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("ferrovane-update-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        loader = Text(sim::LoaderImage::make());
        data = sim::FirmwareImage::make(16 * 300, NewVersion);
        WriteFile(root / "dlgsp2.bin", loader);
        WriteFile(root / "Kelvo300_GPS_Firmware_R10.s", sim::SRecordWriter::file(data));
    }
    void Start(std::vector<std::string> simArguments) {
        for (const char* a : {"--no-pacing", "--flash"}) simArguments.push_back(a);
        simArguments.push_back((root / "flash.bin").string());
        simArguments.push_back("--loader");
        simArguments.push_back((root / "loader.bin").string());
        sim = std::make_unique<SimProcess>(RECEIVER_SIM_PATH, simArguments);
        ASSERT_TRUE(sim->started());
        program = std::make_unique<ChildProcess>(
            FERROVANE_PATH, std::vector<std::string>{"--console"},
            std::vector<std::pair<std::string, std::string>>{{"DEVICE_COM2", sim->ptyPath()},
                                                             {"DEVICE_ROOT", root.string()}},
            (root / "stderr.txt").string());
        ASSERT_TRUE(program->started());
        lines = std::make_unique<LineReader>(program->outputFd());
        ASSERT_TRUE(lines->waitFor("BOX \"Warning\"", 10s)) << Transcript();
        program->writeLine("ok");
        ASSERT_TRUE(lines->waitFor("TEXT 1022 \"2.3.2.01.07\"", 20s)) << Transcript();
    }
    void TearDown() override {
        program.reset();
        if (sim) sim->stop();
        sim.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string Transcript() const { return lines ? lines->transcriptText() : std::string(); }
    // The texts of the status line, in order, without the percentages.
    std::vector<std::string> StatusTexts() const {
        std::vector<std::string> texts;
        for (const std::string& line : lines->transcript()) {
            if (line.rfind("TEXT 1010 \"", 0) != 0) continue;
            std::string text = line.substr(11, line.size() - 12);
            if (!text.ends_with("%")) texts.push_back(text);
        }
        return texts;
    }

    std::filesystem::path root;
    std::string loader;
    std::vector<uint8_t> data;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<ChildProcess> program;
    std::unique_ptr<LineReader> lines;
};

}  // namespace

TEST_F(FerrovaneUpdate, UpdatesTheReceiverFromSwitchToBinaryToFinished) {
    Start({});
    program->writeLine("press Update");
    ASSERT_TRUE(lines->waitFor("ENABLE 1008 0", 5s)) << Transcript();
    ASSERT_TRUE(lines->waitFor("TEXT 1010 \"Finished!\"", 150s)) << Transcript();
    program->writeLine("command ok");
    ASSERT_TRUE(lines->waitFor("END 1", 10s)) << Transcript();
    EXPECT_EQ(program->waitExit(10s), 0);

    // Started again, Ferrovane reads and shows the version of the firmware it flashed.
    auto again = std::make_unique<ChildProcess>(
        FERROVANE_PATH, std::vector<std::string>{"--console"},
        std::vector<std::pair<std::string, std::string>>{{"DEVICE_COM2", sim->ptyPath()}, {"DEVICE_ROOT", root.string()}},
        (root / "stderr-again.txt").string());
    LineReader againLines(again->outputFd());
    ASSERT_TRUE(againLines.waitFor("BOX \"Warning\"", 10s)) << againLines.transcriptText();
    again->writeLine("ok");
    EXPECT_TRUE(againLines.waitFor("TEXT 1022 \"" + NewVersion + "\"", 20s)) << againLines.transcriptText();
    again->writeLine("command ok");
    EXPECT_EQ(again->waitExit(10s), 0);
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
    for (const std::string& line : lines->transcript()) {
        boxes += line.rfind("BOX", 0) == 0;
        EXPECT_NE(line, "ENABLE 1008 1") << "Update stays disabled after a completed update";
    }
    EXPECT_EQ(boxes, 1) << "the warning, and no box after it";
    bool sawLoaderPercent = false, saw100 = false;
    for (const std::string& line : lines->transcript()) {
        sawLoaderPercent |= line == "PROGRESS 1013 50";
        saw100 |= line == "PROGRESS 1013 100";
    }
    EXPECT_TRUE(sawLoaderPercent && saw100) << Transcript();
}
