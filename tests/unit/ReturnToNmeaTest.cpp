// SPDX-License-Identifier: GPL-2.0-or-later
// ReturnToNmea's three outcomes and the attempt plan of RunRepair, against the simulated receiver
// speaking SiRF binary at a given rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Text.h"
#include "tests/support/LinkFixture.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReceiverMessages.h"
#include "updatetool/link/ReturnToNmea.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/state/ProgramState.h"

using testing_support::LinkFixture;

namespace {

sim::Options BinaryReceiverAt(uint32_t baud) {
    sim::Options options;
    options.startState = static_cast<uint32_t>(sim::Mode::SirfBinary);
    options.startBinaryBaud = baud;
    return options;
}

class ReturnToNmeaTest : public LinkFixture {
protected:
    // The rates at which SwitchToNmeaFrame went out, one per attempt that got as far as sending.
    std::vector<uint32_t> SwitchRates() const {
        const std::string frame(reinterpret_cast<const char*>(SwitchToNmeaFrame.bytes), SwitchToNmeaFrame.length);
        std::vector<uint32_t> rates;
        for (const auto& w : ports->writes())
            if (std::string(w.bytes.begin(), w.bytes.end()) == frame) rates.push_back(w.baud);
        return rates;
    }
};

}  // namespace

TEST_F(ReturnToNmeaTest, SwitchedAtTheReceiversRateLeavesGpsPortOpenAt4800) {
    useReceiver(BinaryReceiverAt(57600));
    EXPECT_EQ(ReturnToNmea(57600), Switched);
    EXPECT_TRUE(GpsPort.handle);
    EXPECT_EQ(ports->lastAppliedBaud(), 4800u);
    EXPECT_FALSE(serialLink.IsOpen());
    EXPECT_EQ(SwitchRates(), std::vector<uint32_t>{57600});
    EXPECT_EQ(currentVersion.rfind(L"PSRFTXT,Version:", 0), 0u) << platform::toUtf8(currentVersion);
    EXPECT_TRUE(boxTexts().empty());
}

// The receiver needs the line quiet around the frame: a link closed right after its write can
// leave a real receiver in SiRF binary, whatever the fake's wire makes of it.
TEST_F(ReturnToNmeaTest, EachAttemptWaitsTwoSecondsBeforeTheOpenBeforeTheFrameAndAfterIt) {
    useReceiver(BinaryReceiverAt(57600));
    OpenGpsPort(true);
    const size_t before = ports->calls().size();
    ASSERT_EQ(ReturnToNmea(57600), Switched);
    std::vector<testing_support::SerialCall> calls = ports->calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
    // The virtual time of the first call of this kind on this connection (GpsPort 1, the link 2,
    // GpsPort again 3).
    auto at = [&](int connection, const std::string& what) -> uint64_t {
        for (const auto& call : calls)
            if (call.connection == connection && call.what == what) return call.atMs;
        ADD_FAILURE() << "no " << what << " on connection " << connection;
        return 0;
    };
    struct Gap {
        const char* legend;
        uint64_t from, to;
        uint64_t moreThanMs, atMostMs;
    } gaps[] = {
        {"WaitSeconds(2) between GpsPort's close and the link's open", at(1, "close"), at(2, "open"), 2000, 3000},
        {"WaitSeconds(2) between the link's last setting and the frame", at(2, "rts"), at(2, "write"), 2000, 3000},
        {"WaitSeconds(2) between the frame and the link's close", at(2, "write"), at(2, "close"), 2000, 3000},
        {"GpsPort opens again at once", at(2, "close"), at(3, "open"), 0, 0},
    };
    for (const Gap& g : gaps) {
        SCOPED_TRACE(g.legend);
        ASSERT_LE(g.from, g.to) << "out of order";
        const uint64_t gap = g.to - g.from;
        if (g.moreThanMs != 0) {
            EXPECT_GT(gap, g.moreThanMs);
        }
        // The clock reading that sees a wait's last step takes 1 ms of virtual time.
        EXPECT_LE(gap, g.atMostMs + 1);
    }
}

TEST_F(ReturnToNmeaTest, AWrongRateIsNotSwitchedAndAHeldPortIsOpenFailed) {
    useReceiver(BinaryReceiverAt(57600));
    const uint64_t before = clock.nowMs();
    EXPECT_EQ(ReturnToNmea(38400), NotSwitched);
    const uint64_t lasted = clock.nowMs() - before;
    EXPECT_GT(lasted, 3 * 2000u + 10000u);  // three waits of 2 s and the poll's limit
    EXPECT_LE(lasted, 3 * 3000u + 12000u);
    EXPECT_TRUE(GpsPort.handle);
    EXPECT_TRUE(boxTexts().empty());

    ports->holdExternally(true);
    EXPECT_EQ(ReturnToNmea(57600), OpenFailed);
    EXPECT_FALSE(GpsPort.handle);
    EXPECT_EQ(boxTexts(), std::vector<std::wstring>{L"Unable to open COM2:, Error No.=16"});
}

TEST_F(ReturnToNmeaTest, RunRepairFollowsItsAttemptPlan) {
    struct Case {
        const char* name;
        sim::Options receiver;
        bool holdPort;
        bool result;
        std::vector<uint32_t> rates;
    } cases[] = {
        {"back after the first attempt", BinaryReceiverAt(38400), false, true, {38400}},
        {"binary at 57600: two misses at 38400, then back", BinaryReceiverAt(57600), false, true,
         {38400, 38400, 57600}},
        {"never back: four attempts, no 115200", BinaryReceiverAt(115200), false, false,
         {38400, 38400, 57600, 57600}},
        {"port held: one failed open ends it", BinaryReceiverAt(38400), true, false, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        useReceiver(c.receiver);
        ports->holdExternally(c.holdPort);
        boxes.clear();
        workerDone = 0;
        EXPECT_EQ(RunRepair(), c.result);
        EXPECT_EQ(SwitchRates(), c.rates);
        EXPECT_EQ(workerDone.load(), 1);
        EXPECT_FALSE(GpsPort.handle);
        EXPECT_FALSE(serialLink.IsOpen());
        EXPECT_FALSE(ports->isOpen());
        const size_t opensOfTheLink = c.holdPort ? 1 : c.rates.size();
        EXPECT_EQ(boxTexts().size(), c.holdPort ? opensOfTheLink : 0u);
    }
}

TEST_F(ReturnToNmeaTest, ReleasePortsAndFilesClosesGpsPortThenTheFilesThenTheLinkOnce) {
    // Each close is stamped with the count of serial calls made before it, so the order of port
    // and file closes shows on one scale.
    std::vector<std::pair<std::string, size_t>> closes;
    auto openFiles = [&] {
        auto loader = std::make_unique<testing_support::MemoryFile>("loader");
        loader->onClose([&] { closes.emplace_back("loader", ports->calls().size()); });
        auto firmware = std::make_unique<testing_support::MemoryFile>("firmware");
        firmware->onClose([&] { closes.emplace_back("firmware", ports->calls().size()); });
        loaderFile = std::move(loader);
        firmwareFile = std::move(firmware);
    };
    auto lastCloseOfConnection = [&](int connection) {
        const auto calls = ports->calls();
        for (size_t i = calls.size(); i-- > 0;)
            if (calls[i].connection == connection && calls[i].what == "close") return i;
        return calls.size();
    };

    openFiles();
    OpenGpsPort(true);
    ReleasePortsAndFiles();
    EXPECT_FALSE(loaderFile || firmwareFile || ports->isOpen());
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].first, "loader");
    EXPECT_EQ(closes[1].first, "firmware");
    EXPECT_LT(lastCloseOfConnection(1), closes[0].second) << "GpsPort closes before the files";

    const size_t callsBefore = ports->calls().size();
    ReleasePortsAndFiles();  // the second release closes nothing
    EXPECT_EQ(ports->calls().size(), callsBefore);
    EXPECT_EQ(closes.size(), 2u);

    closes.clear();
    openFiles();
    ASSERT_TRUE(serialLink.Open(L"COM2:", 38400));
    ReleasePortsAndFiles();
    EXPECT_FALSE(serialLink.IsOpen() || ports->isOpen());
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_GE(lastCloseOfConnection(2), closes[1].second) << "the link closes after the files";
}
