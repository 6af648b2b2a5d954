// SPDX-License-Identifier: GPL-2.0-or-later
// The update worker's whole sequence on virtual time against the in-process receiver: the
// messages in order at their rates, the waits between them, the progress, and every way it ends.
#include <gtest/gtest.h>

#include <functional>

#include "platform/Text.h"
#include "platform/ui/CWinApp.h"
#include "tests/support/MemoryFiles.h"
#include "tests/transfer/TransferFixture.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReceiverMessages.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/transfer/UpdateWorker.h"

using testing_support::FakeSerialFaults;
using testing_support::MemoryFile;
using testing_support::TransferFixture;

namespace {

// Placed in the firmware data by FirmwareData in SetUp; after a complete update the test expects
// currentVersion to equal this string.
const std::string NewVersion = "2.4.13.03.10";

// The length constructor copies all m.length bytes, zero bytes included, so a wire write compared
// as a string matches a known message only when every byte is the same.
std::string Bytes(const ReceiverMessage& m) { return std::string(reinterpret_cast<const char*>(m.bytes), m.length); }

// SetUp builds one loader and one firmware file for every test. runWorker resets the shared state
// the Update command would leave and calls UpdateWorker. The other helpers read back the fake
// port's write log and the recorded boxes.
class UpdateWorkerTest : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        // The loader's bytes are later compared with what the simulated receiver stored, so any
        // image works as long as the same bytes go out.
        const auto image = updatefiles::LoaderImage::make(300);
        loader = std::string(image.begin(), image.end());
        // 16 * 40 + 4 gives 644 bytes; the complete-update test expects the receiver's flash to
        // equal exactly these bytes.
        data = testing_support::FirmwareData(16 * 40 + 4, NewVersion);
        // The S-record text that is sent; the complete-update test derives its expected record
        // count from this string's size.
        firmware = updatefiles::SRecordWriter::file(data);
    }

    // Runs the worker as the Update command leaves things: both files open, updateBusy set.
    uint32_t runWorker(const sim::Faults& faults = {}, bool withLoader = true, bool withFirmware = true,
                       const std::function<void(FakeSerialFaults&)>& portFaults = {}) {
        // Receiver faults reach the simulation only through these options, so they must be set
        // before freshCase builds the case.
        sim::Options options;
        options.faults = faults;
        freshCase(options);
        // Port faults are applied after freshCase, so they act on the fake ports of this case.
        if (portFaults) portFaults(ports->faults());
        // A missing file is modelled by leaving its pointer empty; the early-exit tests rely on
        // this.
        if (withLoader) loaderFile = std::make_unique<MemoryFile>(loader);
        if (withFirmware) firmwareFile = std::make_unique<MemoryFile>(firmware);
        // "Ready" and a statusDirty of 0 let the early-exit tests see whether the worker touched
        // the status line at all.
        statusText.Set(L"Ready");
        statusDirty = 0;
        workerDone = 0;
        // updateBusy starts at 1, and workerDone at 0, so each test can tell which of them the
        // worker changed on its way out.
        updateBusy = 1;
        // Returns WorkerCompleted or WorkerEndedEarly, which the tests compare directly.
        return UpdateWorker();
    }

    // One line per run of writes of one kind at one rate: "4800 BinaryModeSentence",
    // "115200 loader x302", "115200 record x42".
    std::vector<std::string> wireSummary() const {
        // Every known message with the name it gets in the summary. Any write that matches none of
        // them is taken as a record or as loader bytes.
        const std::pair<const ReceiverMessage*, const char*> names[] = {
            {&BinaryModeSentence, "BinaryModeSentence"}, {&FlashUpdateFrame, "FlashUpdateFrame"},
            {&BootCommandFrame, "BootCommandFrame"},     {&SwitchToNmeaFrame, "SwitchToNmeaFrame"},
            {&RmcRateSentence, "RmcRateSentence"},       {&NavInitSentence, "NavInitSentence"}};
        std::vector<std::pair<std::string, int>> runs;
        for (const auto& w : ports->writes()) {
            const std::string bytes(w.bytes.begin(), w.bytes.end());
            // A write longer than 2 bytes that starts with 'S' and ends with CRLF counts as a
            // record, and anything else as loader; the loop below overrides either one when the
            // write equals a known message.
            std::string name = bytes.size() > 2 && bytes[0] == 'S' && bytes.ends_with("\r\n") ? "record" : "loader";
            for (auto [message, messageName] : names)
                if (bytes == Bytes(*message)) name = messageName;
            // The rate is part of the key, so the same message at two rates gives two lines, as
            // with "115200 SwitchToNmeaFrame" and then "57600 SwitchToNmeaFrame".
            name = std::to_string(w.baud) + " " + name;
            // Only consecutive loader or record writes merge. Named messages each keep a line of
            // their own, which is why the two BinaryModeSentence writes show as two lines.
            if (!runs.empty() && runs.back().first == name && (name.ends_with("loader") || name.ends_with("record")))
                ++runs.back().second;
            else
                runs.emplace_back(name, 1);
        }
        std::vector<std::string> lines;
        for (auto& [name, count] : runs)
            lines.push_back(count > 1 || name.ends_with("loader") || name.ends_with("record")
                                ? name + " x" + std::to_string(count)
                                : name);
        return lines;
    }

    // Returns the rate of each SwitchToNmeaFrame write in order, which shows which rates the
    // return to NMEA tried and how many attempts were made.
    std::vector<uint32_t> switchRates() const {
        std::vector<uint32_t> rates;
        for (const auto& w : ports->writes())
            if (std::string(w.bytes.begin(), w.bytes.end()) == Bytes(SwitchToNmeaFrame)) rates.push_back(w.baud);
        return rates;
    }

    // True when any write equals the message byte for byte; a write that only contains it does not
    // count.
    bool wrote(const ReceiverMessage& m) const {
        for (const auto& w : ports->writes())
            if (std::string(w.bytes.begin(), w.bytes.end()) == Bytes(m)) return true;
        return false;
    }

    // Returns the (text, title) pairs in the order the boxes opened, so a test can check both
    // order and titles.
    std::vector<std::pair<std::wstring, std::wstring>> shownBoxes() const {
        std::vector<std::pair<std::wstring, std::wstring>> out;
        for (const auto& b : boxes.boxes()) out.emplace_back(b.text, b.title);
        return out;
    }

    // Gives the test an application for its whole run; its name is the title the NMEA-failure box
    // is expected to carry.
    CWinApp app{L"Ferrovane"};
    std::string loader;
    std::vector<uint8_t> data;
    std::string firmware;
};

// Builds faults under which the simulated firmware comes back speaking NMEA at the given rate.
sim::Faults FirmwareAt(uint32_t baud) {
    sim::Faults f;
    f.firmwareBaud = baud;
    return f;
}

// Back to NMEA at the 115200 attempt, silent for good before the 57600 attempt listens.
sim::Faults QuietAfterTheFirstReturn() {
    sim::Faults f = FirmwareAt(115200);
    f.quietAfterReturnMs = 6000;
    return f;
}

}  // namespace

TEST_F(UpdateWorkerTest, ACompleteUpdateSendsEveryStepInOrderAndFlashesTheFirmware) {
    // With no faults, every step runs and the worker returns WorkerCompleted.
    EXPECT_EQ(runWorker(), WorkerCompleted);
    const int records = static_cast<int>(firmware.size() / 48) + 2;  // S0, the S3 records, S7
    // The two binary-mode sentences go out at 4800, the update and boot frames at 38400, and the
    // loader and records at 115200. The return to NMEA is tried at 115200 and then at 57600, and
    // the rate and reset sentences follow at 4800.
    EXPECT_EQ(wireSummary(), (std::vector<std::string>{
                                 "4800 BinaryModeSentence", "4800 BinaryModeSentence", "38400 FlashUpdateFrame",
                                 "38400 BootCommandFrame", "115200 loader x302",
                                 "115200 record x" + std::to_string(records), "115200 SwitchToNmeaFrame",
                                 "57600 SwitchToNmeaFrame", "4800 RmcRateSentence", "4800 NavInitSentence"}));
    EXPECT_TRUE(boxes.boxes().empty());
    // The flash must equal the original data, which shows that the S-records decoded to the same
    // bytes.
    EXPECT_EQ(ports->receiver().flashImage(), data);
    EXPECT_EQ(ports->receiver().loaderImage(), std::vector<uint8_t>(loader.begin(), loader.end()));
    EXPECT_EQ(platform::toUtf8(currentVersion), NewVersion);

    EXPECT_EQ(statusText.Get(), L"Finished!");
    EXPECT_EQ(statusDirty.load(), 1);
    EXPECT_EQ(workerDone.load(), 0) << "after a completed update the Update button stays disabled";
    EXPECT_EQ(updateBusy.load(), 0);
    // Every resource is released at the end: both files, the port handle and the link.
    EXPECT_FALSE(loaderFile || firmwareFile || GpsPort.handle || serialLink.IsOpen());

    // What the status line and the bar showed while each byte went out.
    const auto texts = statusTexts();
    // At least 8 texts are needed because the checks below index the first four and the last
    // three.
    ASSERT_GE(texts.size(), 8u);
    EXPECT_EQ(texts[0], L"Switch to SiRF Binary protocal...");
    EXPECT_EQ(texts[1], L"Sending update command...");
    EXPECT_EQ(texts[2], L"Transmitting target loader binary file..");
    // "1%" comes right after the loader heading, so the first percentage shown is 1, not 0.
    EXPECT_EQ(texts[3], L"1%");
    const auto s3 = std::find(texts.begin(), texts.end(), L"Transmitting target S-records file..");
    ASSERT_NE(s3, texts.end());
    // The loader's last display is "100%", and the S-records heading follows it directly.
    EXPECT_EQ(*(s3 - 1), L"100%");
    EXPECT_EQ(texts[texts.size() - 3], L"99%") << "the end record is never counted in a display";
    EXPECT_EQ(texts[texts.size() - 2], L"Switch to NMEA mode.wait...");
    EXPECT_EQ(texts.back(), L"Reset GPS module...");
    // Every text the worker sets, in order, as the timer could show it (percentages aside): the
    // final "100%" is replaced before anything waits, and nothing follows "Finished!".
    std::vector<std::wstring> history;
    // Percentages are dropped so that only the step texts stay, in the order they were set.
    for (const auto& seen : statusHistory())
        if (!seen.text.ends_with(L"%")) history.push_back(seen.text);
    // The text still on the line is added last, so the list ends with what the user is left
    // seeing.
    history.push_back(statusText.Get());
    EXPECT_EQ(history, (std::vector<std::wstring>{
                           L"Switch to SiRF Binary protocal...", L"Sending update command...",
                           L"Transmitting target loader binary file..", L"Waiting...",
                           L"Transmitting target S-records file..", L"Switch to NMEA mode.wait...",
                           L"Firmware upgrade finished.", L"Reset GPS module...", L"Finished!"}));
    // The loader's 1..100 one step each, back to 0 for the records, one step per percentage
    // shown, and the final 100% one step more.
    const std::vector<int> bars = barPositions();
    std::vector<int> expected;
    for (int p = 0; p <= 100; ++p) expected.push_back(p);
    // This counts the texts between the S-records heading and "Switch to NMEA mode.wait...". If
    // they run "1%" to "99%", that is 99, and the expected bar then runs from 0 to 100.
    const int recordPercentages = static_cast<int>(texts.end() - 2 - (s3 + 1));
    // 0, then one step per percentage shown, then one more for the final 100%, which is never
    // shown as text.
    for (int p = 0; p <= recordPercentages + 1; ++p) expected.push_back(p);
    EXPECT_EQ(bars, expected);
}

TEST_F(UpdateWorkerTest, WaitsBetweenTheStepsBeforeTheRecords) {
    runWorker();
    const auto writes = ports->writes();
    // Gives the virtual time in ms of the i-th write; .at throws if the run wrote fewer writes
    // than the index expects.
    auto at = [&](size_t i) { return writes.at(i).atMs; };
    // Writes 0 to 3 are the two binary-mode sentences, the update frame and the boot frame. Loader
    // writes run from 4 to 305, which is 302 of them, and the first record is write 306.
    const size_t header = 4, trailer = 4 + 301, firstRecord = trailer + 1;
    struct Gap {
        const char* legend;
        size_t from, to;
        uint64_t moreThanMs, atMostMs;
    } gaps[] = {
        {"WaitSeconds(2) between the two BinaryModeSentence", 0, 1, 2000, 3000},
        {"WaitSeconds(4), the baud change, WaitSeconds(1)", 1, 2, 5000, 7000},
        {"WaitSeconds(5) after FlashUpdateFrame", 2, 3, 5000, 6000},
        {"WaitSeconds(5) after BootCommandFrame", 3, header, 5000, 6000},
        {"no pause inside the upload", header, trailer, 0, 100},
        {"\"Waiting...\": WaitSeconds(5)", trailer, firstRecord, 5000, 6000},
    };
    for (const Gap& g : gaps) {
        SCOPED_TRACE(g.legend);
        const uint64_t gap = at(g.to) - at(g.from);
        // A minimum of 0 adds 1 to the gap, so a zero gap still passes the strict check: 0 + 1 >
        // 0.
        EXPECT_GT(gap + (g.moreThanMs ? 0 : 1), g.moreThanMs);
        // The clock reading that sees a wait's last step takes 1 ms of virtual time.
        EXPECT_LE(gap, g.atMostMs + 1);
    }
    // The rate change to 38400 comes between the 4 s and the 1 s wait: "Sending update
    // command..." is set right after it.
    uint64_t sending = 0;
    // This keeps the last time the text was set; 0 means it was never set, which the ASSERT below
    // rejects.
    for (const auto& seen : statusHistory())
        if (seen.text == L"Sending update command...") sending = seen.atMs;
    ASSERT_NE(sending, 0u);
    EXPECT_GT(sending - at(1), 4000u) << "WaitSeconds(4) after the second BinaryModeSentence";
    EXPECT_LE(sending - at(1), 5001u);
    EXPECT_GT(at(2) - sending, 1000u) << "WaitSeconds(1) before FlashUpdateFrame";
    EXPECT_LE(at(2) - sending, 2001u);
}

TEST_F(UpdateWorkerTest, ARecordNeverAcknowledgedIsGivenUpAfterMoreThanSixtySeconds) {
    uint64_t failedAtMs = 0;
    // Records the virtual time at which the failure box opens, read from the fixture's clock.
    boxes.onShow([&](const testing_support::RecordedBox& box) {
        if (box.text == L"Firmware update failed!") failedAtMs = clock.nowMs();
    });
    sim::Faults neverAck;
    neverAck.neverAcknowledge = true;
    EXPECT_EQ(runWorker(neverAck), WorkerCompleted);
    uint64_t headerRecordAtMs = 0;
    // Keeps the time of the last write that starts with "S0", which is the header record the wait
    // is measured from.
    for (const auto& w : ports->writes())
        if (w.bytes.size() > 2 && w.bytes[0] == 'S' && w.bytes[1] == '0') headerRecordAtMs = w.atMs;
    ASSERT_NE(headerRecordAtMs, 0u);
    ASSERT_NE(failedAtMs, 0u);
    // The limit is checked after each read, and a silent read lasts the port's 1000 ms.
    EXPECT_GT(failedAtMs - headerRecordAtMs, 60000u);
    EXPECT_LE(failedAtMs - headerRecordAtMs, 62000u);
}

TEST_F(UpdateWorkerTest, EveryWayTheSequenceEnds) {
    const std::pair<std::wstring, std::wstring> failed{L"Firmware update failed!", L"Update"};
    const std::pair<std::wstring, std::wstring> noNmea{L"Can not Switch to NMEA", L"Ferrovane"};
    const std::pair<std::wstring, std::wstring> readFailed{L"Read Failed!", L"Message"};
    // refuses and noReturn get one fault each below; the third fault struct stays default apart
    // from its own flag.
    sim::Faults neverAck, refuses, noReturn;
    neverAck.neverAcknowledge = true;
    refuses.refuseRecord = 3;
    noReturn.noReturnToNmea = true;
    struct Case {
        const char* legend;
        sim::Faults faults;
        std::vector<uint32_t> switchRates;
        std::vector<std::pair<std::wstring, std::wstring>> boxes;
        bool flashed;
    } cases[] = {
        {"firmware back at 115200: 57600 still tried (and finds NMEA running), 38400 not", FirmwareAt(115200),
         {115200, 57600}, {}, true},
        {"back at 115200, then quiet: the 57600 attempt finds nothing, yet 38400 is not tried and no box says "
         "NMEA failed; the version read at the end finds nothing",
         QuietAfterTheFirstReturn(), {115200, 57600}, {readFailed}, true},
        {"firmware at 57600", FirmwareAt(57600), {115200, 57600}, {}, true},
        {"firmware at 38400: the third attempt", FirmwareAt(38400), {115200, 57600, 38400}, {}, true},
        {"no NMEA at any rate: one box after the 38400 attempt, and the sequence completes", noReturn,
         {115200, 57600, 38400}, {noNmea, readFailed}, true},
        {"never acknowledged: the 60 s limit, then the rest of the sequence", neverAck, {115200, 57600, 38400},
         {failed, noNmea, readFailed}, false},
        {"a refused record", refuses, {115200, 57600, 38400},
         {{L"Bad S-record transfer.Try Upload again.", L"Response"}, failed, noNmea, readFailed}, false},
    };
    // Each box is a failure the program's exit status tells: noted before the box opens, while
    // the update still runs, so the program cannot end without it.
    int boxesNotYetNoted = 0;
    // Counts boxes that open while updateFailed is not yet 1. The count carries across cases, so
    // every case checks that it is still 0.
    boxes.onShow([&](const testing_support::RecordedBox&) { boxesNotYetNoted += updateFailed.load() != 1; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Every one of these faults still ends in WorkerCompleted; a failure shows only through
        // boxes and updateFailed.
        EXPECT_EQ(runWorker(c.faults), WorkerCompleted);
        EXPECT_EQ(switchRates(), c.switchRates);
        EXPECT_EQ(shownBoxes(), c.boxes);
        EXPECT_EQ(updateFailed.load(), c.boxes.empty() ? 0 : 1) << "the last update's boxes, and only they, count";
        EXPECT_EQ(UpdateExitStatus(), c.boxes.empty() ? 0 : 1);
        EXPECT_EQ(boxesNotYetNoted, 0);
        // flashed means the receiver's flash holds data at the end; the two record faults leave it
        // empty.
        EXPECT_EQ(ports->receiver().flashImage().empty(), !c.flashed);
        // In every case, the worker still sends the rate sentence and the reset, and still sets
        // "Finished!", whatever failed before.
        EXPECT_TRUE(wrote(RmcRateSentence));
        EXPECT_TRUE(wrote(NavInitSentence)) << "the receiver is reset";
        EXPECT_EQ(statusText.Get(), L"Finished!");
        // workerDone stays 0 after every completed run, just as after a clean update.
        EXPECT_EQ(workerDone.load(), 0);
        EXPECT_EQ(updateBusy.load(), 0);
    }
}

// The dialog lets the program end once updateBusy is 0: nothing of the sequence may come after,
// least of all the receiver's reset.
TEST_F(UpdateWorkerTest, UpdateBusyIsClearedOnlyAfterTheLastStepOfEveryEnding) {
    sim::Faults neverAck;
    neverAck.neverAcknowledge = true;
    struct Case {
        const char* legend;
        sim::Faults faults;
        bool withLoader;
        std::function<void(FakeSerialFaults&)> portFaults;
        uint32_t result;
    } cases[] = {
        {"a complete update, the reset last", {}, true, {}, WorkerCompleted},
        {"never acknowledged: the 60 s limit, then the rest of the sequence", neverAck, true, {}, WorkerCompleted},
        {"the link does not open during the return to NMEA", {}, true,
         [](FakeSerialFaults& f) { f.refuseOpenAttempt = 4; }, WorkerEndedEarly},
        {"dlgsp2.bin missing", {}, false, {}, WorkerEndedEarly},
    };
    // Covers completed runs and runs that ended early alike; stepsWhileNotBusy must list nothing
    // for any of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(runWorker(c.faults, c.withLoader, true, c.portFaults), c.result);
        std::vector<std::string> late;
        for (const auto& text : stepsWhileNotBusy()) late.push_back(platform::toUtf8(text));
        EXPECT_EQ(late, std::vector<std::string>{}) << "status texts of steps made after updateBusy was cleared";
        EXPECT_EQ(updateBusy.load(), 0);
    }
}

TEST_F(UpdateWorkerTest, EarlyExitSendsNothingAndLetsTheUserStartAgain) {
    struct Case {
        const char* legend;
        bool loader, firmware, portHeld;
        std::vector<std::wstring> boxes;
    } cases[] = {
        {"dlgsp2.bin missing", false, true, false, {}},
        {"the firmware file missing", true, false, false, {}},
        {"both missing", false, false, false, {}},
        {"the port held by another program", true, true, true, {L"COM2 can't be opened."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(runWorker({}, c.loader, c.firmware, [&](FakeSerialFaults&) { ports->holdExternally(c.portHeld); }),
                  WorkerEndedEarly);
        // Nothing reaches the wire when the worker ends this early.
        EXPECT_TRUE(ports->writes().empty());
        EXPECT_EQ(boxTexts(), c.boxes);
        // Only the held-port case shows a box, and only that case sets the exit status to 1.
        EXPECT_EQ(UpdateExitStatus(), c.boxes.empty() ? 0 : 1);
        EXPECT_EQ(statusText.Get(), L"Ready") << "the status line is not changed";
        EXPECT_EQ(statusDirty.load(), 0);
        // workerDone becomes 1 here, unlike after a completed update, and that is what lets the
        // Update button work again.
        EXPECT_EQ(workerDone.load(), 1);
        EXPECT_EQ(updateBusy.load(), 0);
        EXPECT_FALSE(loaderFile || firmwareFile || GpsPort.handle);
        ports->holdExternally(false);
    }
}

TEST_F(UpdateWorkerTest, ALinkThatDoesNotOpenDuringTheReturnToNmeaEndsTheWorker) {
    // Opens: GpsPort, the link at 115200, GpsPort again, then the link at 57600 is refused.
    EXPECT_EQ(runWorker({}, true, true, [](FakeSerialFaults& f) { f.refuseOpenAttempt = 4; }), WorkerEndedEarly);
    // Only the 115200 attempt sent its switch frame before the link at 57600 failed to open.
    EXPECT_EQ(switchRates(), std::vector<uint32_t>{115200});
    EXPECT_EQ(shownBoxes(), (std::vector<std::pair<std::wstring, std::wstring>>{
                                {L"Unable to open COM2:, Error No.=16", L"Error"}}));
    // The status line is changed in this ending, so statusDirty is 1.
    EXPECT_EQ(statusText.Get(), L"serial not opened.");
    EXPECT_EQ(UpdateExitStatus(), 1);
    EXPECT_EQ(statusDirty.load(), 1);
    EXPECT_EQ(workerDone.load(), 1);
    EXPECT_EQ(updateBusy.load(), 0);
    EXPECT_FALSE(wrote(NavInitSentence)) << "the receiver is not reset";
    EXPECT_FALSE(wrote(RmcRateSentence));
    EXPECT_FALSE(loaderFile || firmwareFile || GpsPort.handle || serialLink.IsOpen());
}

TEST_F(UpdateWorkerTest, RefusedBaudChangesAreReportedAndTheSequenceGoesOn) {
    // Every settings change is refused, for the port and for the link alike; the result is not
    // checked, because the boxes tell the story.
    runWorker({}, true, true, [](FakeSerialFaults& f) { f.refuseSettings = true; });
    std::vector<std::wstring> updateBoxes;
    // Only boxes titled "Update" are kept, so that boxes from later steps, such as the link's open
    // error, are left out.
    for (const auto& b : boxes.boxes())
        if (b.title == L"Update") updateBoxes.push_back(b.text);
    ASSERT_GE(updateBoxes.size(), 2u);
    EXPECT_EQ(updateBoxes[0], L"Cannot change UART baud rate to 38400!");
    EXPECT_EQ(updateBoxes[1], L"Cannot change UART baud rate to 115200!");
    // The link's own settings are refused too: its open fails in the return to NMEA.
    EXPECT_EQ(statusText.Get(), L"serial not opened.");
    EXPECT_EQ(UpdateExitStatus(), 1);
}
