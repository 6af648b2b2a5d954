// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver's search against the receiver-sim program, in real time: its ptys are offered as
// USB serial ports, and the real serial layer listens to them at each rate, as on a machine with
// a USB receiver. The simulator honours line rates: at a wrong one it hears and sends garbage.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/DeviceNames.h"
#include "platform/ReceiverSearch.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "platform/posix/HostServices.h"
#include "platform/posix/RememberedPort.h"
#include "platform/posix/SearchingSerialPorts.h"
#include "platform/ui/FrontEnd.h"
#include "tests/support/LineReader.h"
#include "tests/support/RecordingPortCandidates.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestFrontEnd.h"

using platform::PortCandidate;
using platform::ReceiverSearch;
using platform::SearchedPort;
using testing_support::RecordingPortCandidates;
using testing_support::SimProcess;
using namespace std::chrono_literals;

namespace {

// Runs each simulator unpaced and returns null when its process did not start, so one ASSERT_TRUE
// can cover several simulators.
std::unique_ptr<SimProcess> Sim(std::vector<std::string> arguments = {}) {
    arguments.push_back("--no-pacing");
    auto sim = std::make_unique<SimProcess>(RECEIVER_SIM_PATH, arguments);
    return sim->started() ? std::move(sim) : nullptr;
}

// A candidate for the simulator's pty, with an empty second field and testing_support's Ftdi and
// Ft232r values.
PortCandidate Ftdi(const SimProcess& sim) { return {sim.ptyPath(), "", testing_support::Ftdi, testing_support::Ft232r}; }

double Seconds(std::chrono::steady_clock::duration taken) { return std::chrono::duration<double>(taken).count(); }

}  // namespace

TEST(ReceiverSearchOnSimulator, HearsAReceiverLeftInSirfBinaryAt38400AmongSilentPorts) {
    auto binary = Sim({"--start-binary", "38400"});
    auto silent = Sim({"--silent"});
    ASSERT_TRUE(binary && silent);
    // Port 0 is the silent one and port 1 the receiver, listed with Prolific and Pl2303 values.
    // The search must pick index 1 and describe both ports.
    RecordingPortCandidates candidates(
        {Ftdi(*silent), {binary->ptyPath(), "", testing_support::Prolific, testing_support::Pl2303}});
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = ReceiverSearch(candidates, platform::stderrChoices()).run();
    // The time taken is printed for reading, not checked.
    std::printf("search: SiRF binary at 38400 beside a silent port: %.1f s\n", Seconds(std::chrono::steady_clock::now() - started));
    ASSERT_TRUE(outcome.receiver);
    EXPECT_EQ(*outcome.receiver, 1u);
    EXPECT_EQ(ReceiverSearch::describe(outcome.ports[1]),
              platform::fromUtf8(binary->ptyPath()) + L": SiRF binary at 38400 baud");
    EXPECT_EQ(ReceiverSearch::describe(outcome.ports[0]), platform::fromUtf8(silent->ptyPath()) + L": silent");
}

TEST(ReceiverSearchOnSimulator, AReceiverAt4800IsFoundAtTheFirstRate) {
    auto receiver = Sim();
    ASSERT_TRUE(receiver);
    RecordingPortCandidates candidates({Ftdi(*receiver)});
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = ReceiverSearch(candidates, platform::stderrChoices()).run();
    std::printf("search: NMEA at 4800: %.1f s\n", Seconds(std::chrono::steady_clock::now() - started));
    ASSERT_TRUE(outcome.receiver);
    // The port's entry must show 4800, the rate at which the simulator sends NMEA when started
    // without options.
    EXPECT_EQ(outcome.ports[0].baud, 4800u);
}

namespace {

// Two NMEA simulators and a temporary folder for the remembered port. COM2:'s found path is
// cleared before and after each test. noPort holds DEVICE_COM2 at nullptr for the fixture's life,
// so the environment does not name the port while the search runs.
class SeveralReceivers : public ::testing::Test {
protected:
    void SetUp() override {
        first = Sim();
        second = Sim();
        ASSERT_TRUE(first && second);
        std::string pattern = (std::filesystem::temp_directory_path() / "search-pty-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer, and it
        // returns the name of the folder it made.
        folder = ::mkdtemp(pattern.data());
        platform::setFoundSerialPath(L"COM2:", "", "");
    }
    void TearDown() override {
        platform::setFoundSerialPath(L"COM2:", "", "");
        platform::installHostServices();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::unique_ptr<SimProcess> first, second;
    std::filesystem::path folder;
    testing_support::ScopedEnv noPort{"DEVICE_COM2", nullptr};
};

}  // namespace

// The question is a line of the console; the user's "choose 2" takes the second port.
TEST_F(SeveralReceivers, TheUserPicksOneOnTheConsole) {
    // input carries the user's answer into the console's reads, and output carries the console's
    // lines to the LineReader.
    int input[2], output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    // out wraps output[1], and the fclose below also closes that descriptor, which is why it is
    // not closed again with the others.
    std::FILE* out = ::fdopen(output[1], "w");
    RecordingPortCandidates candidates({Ftdi(*first), Ftdi(*second)});
    platform::RememberedPort remembered((folder / "config").string());
    platform::SearchingSerialPorts ports(platform::hostSerialPorts(), candidates, remembered);
    testing_support::LineReader lines(output[0]);
    std::string choice;
    {
        // The console lives in this block so it is destroyed before its streams are closed.
        platform::console::ConsoleFrontEnd console(input[0], out);
        platform::ui::installFrontEnd(&console);
        // The user thread writes the answer even when no CHOICE line came within 20 s, so findOnce
        // is not left waiting. In that case choice stays empty and the check below fails.
        std::thread user([&] {
            if (auto line = lines.waitFor("CHOICE", 20s)) choice = *line;
            const std::string answer = "choose 2\n";
            [[maybe_unused]] ssize_t n = ::write(input[1], answer.data(), answer.size());
        });
        // What the search writes to stderr is captured and thrown away, keeping the test log
        // readable.
        testing::internal::CaptureStderr();
        ports.findOnce();  // on the window thread, as the first open of COM2: at the start
        testing::internal::GetCapturedStderr();
        // Joined before the front end is removed, so the thread is done with the console first.
        user.join();
        platform::ui::installFrontEnd(nullptr);
    }
    std::fclose(out);
    ::close(input[0]);
    ::close(input[1]);
    ::close(output[0]);
    const std::string heard = ": NMEA at 4800 baud";
    // The question lists the ports in the candidates' order, each followed by what was heard on
    // it.
    EXPECT_EQ(choice, "CHOICE \"Ferrovane\" \"A GPS receiver answers on more than one serial port. Which one is the "
                      "receiver to update?\" \"" + first->ptyPath() + heard + "\" \"" + second->ptyPath() + heard + "\"");
    // The chosen port becomes COM2:'s path, its note says the user chose it, and it is stored in
    // the config file.
    EXPECT_EQ(platform::hostSerialPath(L"COM2:"), second->ptyPath());
    EXPECT_EQ(platform::foundSerialPathNote(L"COM2:"), "found on " + second->ptyPath() + heard + ", chosen by the user");
    EXPECT_EQ(remembered.read(), second->ptyPath());
}

TEST_F(SeveralReceivers, NoneChosenKeepsTheDefaultAndRemembersNothing) {
    testing_support::TestFrontEnd window;
    window.answerChoices(std::nullopt);  // Cancel
    platform::ui::installFrontEnd(&window);
    RecordingPortCandidates candidates({Ftdi(*first), Ftdi(*second)});
    platform::RememberedPort remembered((folder / "config").string());
    platform::SearchingSerialPorts ports(platform::hostSerialPorts(), candidates, remembered);
    testing::internal::CaptureStderr();
    ports.findOnce();
    testing::internal::GetCapturedStderr();
    platform::ui::installFrontEnd(nullptr);
    // The question is asked once. After Cancel, COM2: keeps its default origin and nothing is
    // stored.
    EXPECT_EQ(window.logOf({"choice"}).size(), 1u);
    EXPECT_EQ(platform::serialPathOrigin(L"COM2:"), platform::SerialPathOrigin::Default);
    EXPECT_EQ(remembered.read(), "");
}
