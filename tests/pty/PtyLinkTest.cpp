// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver link through the real serial layer, over a pseudo-terminal, against the
// receiver-sim program in real time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/posix/HostServices.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/SimProcess.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReturnToNmea.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/state/ProgramState.h"

using testing_support::RecordingMessageBoxes;
using testing_support::SimProcess;

namespace {

// Each test starts a simulator that traces to a file, points DEVICE_COM2 at its pty, and installs
// host services whose message boxes are recorded. Each test can then check that no box, or exactly
// the expected boxes, appeared.
class PtyLink : public ::testing::Test {
protected:
    void Start(std::vector<std::string> args) {
        // The process id and the test's name give each test its own trace file.
        trace = std::filesystem::temp_directory_path() /
                ("sim-trace-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
        args.insert(args.end(), {"--trace", trace.string()});
        sim = std::make_unique<SimProcess>(RECEIVER_SIM_PATH, args);
        ASSERT_TRUE(sim->started());
        // The last argument 1 replaces any DEVICE_COM2 already set.
        setenv("DEVICE_COM2", sim->ptyPath().c_str(), 1);
        platform::installHostServices({.messageBoxes = &boxes});
    }
    void TearDown() override {
        // Ports and files are released while the recording services are still installed. Only then
        // are the default services put back and the environment restored.
        ReleasePortsAndFiles();
        platform::installHostServices();
        unsetenv("DEVICE_COM2");
        if (sim) sim->stop();
        std::filesystem::remove(trace);
    }
    // Rates at which the simulator saw SwitchToNmeaFrame arrive, in order.
    std::vector<uint32_t> SwitchFrameRates() {
        // The simulator is stopped first so the trace read is complete. The later stop in TearDown
        // then finds it already stopped.
        sim->stop();
        return testing_support::SwitchFrameRatesInTrace(SimProcess::readFile(trace.string()));
    }

    RecordingMessageBoxes boxes;
    std::unique_ptr<SimProcess> sim;
    std::filesystem::path trace;
};

}  // namespace

TEST_F(PtyLink, ReadsTheReceiversVersion) {
    Start({"--initial-version", "2.2.0.07.01"});
    OpenGpsPort(true);
    ASSERT_TRUE(GpsPort.handle);
    EXPECT_TRUE(ReadFirmwareVersion());
    EXPECT_EQ(currentVersion, L"2.2.0.07.01");
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PtyLink, ReturnToNmeaAtTheRateTheBinaryProtocolRunsAt) {
    Start({"--start-binary", "57600"});
    // Started in binary at 57600, the receiver must come back after a single switch frame at that
    // rate, with the port left open.
    EXPECT_EQ(ReturnToNmea(57600), Switched);
    EXPECT_TRUE(GpsPort.handle);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(SwitchFrameRates(), std::vector<uint32_t>{57600});
}

TEST_F(PtyLink, RepairOfAReceiverThatNeverComesBackTriesFourTimes) {
    Start({"--start-binary", "57600", "--no-return-to-nmea"});
    // RunRepair gives up, leaving workerDone at 1 and the port closed. Its frames go out twice at
    // 38400, then twice at 57600.
    EXPECT_FALSE(RunRepair());
    EXPECT_EQ(workerDone.load(), 1);
    EXPECT_FALSE(GpsPort.handle);
    EXPECT_EQ(SwitchFrameRates(), (std::vector<uint32_t>{38400, 38400, 57600, 57600}));
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PtyLink, TheLinkCannotOpenWhileGpsPortHoldsThePort) {
    Start({});
    OpenGpsPort(true);
    ASSERT_TRUE(GpsPort.handle);
    // A second open of COM2: fails while OpenGpsPort still holds it, and exactly two boxes explain
    // why.
    EXPECT_FALSE(serialLink.Open(L"COM2:", 57600));
    EXPECT_EQ(boxes.texts(),
              (std::vector<std::wstring>{L"Unable to open COM2:, Error No.=16",
                                         L"COM2: is " + platform::fromUtf8(sim->ptyPath()) +
                                             L" on this computer, and this program has it open already, on its other "
                                             L"connection to the port.\nEnding the program and starting it again frees "
                                             L"the port.\nThe port was named with --port or DEVICE_COM2."}));
}

TEST_F(PtyLink, AHangUpInTheMiddleOfAReadEndsItWithoutABox) {
    Start({"--silent", "--hang-up-after-ms", "1500"});
    OpenGpsPort(true);
    ASSERT_TRUE(GpsPort.handle);
    // The read must end within 5 s of its start, although the simulator says nothing and hangs up
    // only after 1.5 s.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadFirmwareVersion());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PtyLink, GarbageBetweenLinesDoesNotHideTheVersion) {
    // Garbage between the lines must not keep the version line from being read.
    Start({"--garbage", "--initial-version", "3.1.4"});
    OpenGpsPort(true);
    EXPECT_TRUE(ReadFirmwareVersion());
    EXPECT_EQ(currentVersion, L"3.1.4");
}
