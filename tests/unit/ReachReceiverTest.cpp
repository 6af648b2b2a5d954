// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver in whatever state another program left it, on virtual time: the start's version
// read listens at each rate (writing nothing), sends the one message that brings the receiver
// back to NMEA at 4800 at the rate it was heard at, and reads the version; "Read Failed!" only
// when nothing answers. The same reach before an update, and what tells a sentence or a frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "tests/support/CapturedSession.h"
#include "tests/support/LinkFixture.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReachReceiver.h"
#include "updatetool/link/ReceiverMessages.h"
#include "updatetool/link/ReceiverSpeech.h"
#include "updatetool/state/ProgramState.h"

using testing_support::LinkFixture;
using namespace std::string_literals;

namespace {

const std::wstring ReceiverVersion = L"2.3.2.01.07";

sim::Options Receiver(sim::Mode mode, uint32_t baud) {
    sim::Options options;
    options.startState = static_cast<uint32_t>(mode);
    options.startBinaryBaud = baud;
    options.startNmeaBaud = baud;
    return options;
}

sim::Options Faulty(void (*fault)(sim::Faults&)) {
    sim::Options options;
    fault(options.faults);
    return options;
}

std::string Text(const ReceiverMessage& m) { return std::string(reinterpret_cast<const char*>(m.bytes), m.length); }

struct Write {
    uint32_t baud;
    std::string bytes;
    bool operator==(const Write&) const = default;
};
void PrintTo(const Write& w, std::ostream* out) { *out << w.baud << ": " << ::testing::PrintToString(w.bytes); }

enum class Before { Nothing, GpsdSession };

class ReachReceiverTest : public LinkFixture {
protected:
    // Sets the receiver up and plays what went before Ferrovane's start.
    void Prepare(const sim::Options& options, Before before) {
        useReceiver(options);
        if (before == Before::GpsdSession) {
            const auto session = testing_support::ReadCapturedSession(GPSD_SESSION_PATH);
            ASSERT_FALSE(session.empty());
            testing_support::ReplayCapturedSession(ports->receiver(), session, clock.nowMs());
            clock.advanceMs(session.back().atMs + 1000);
            ASSERT_EQ(ports->receiver().mode(), sim::Mode::SirfBinary);
        }
    }
    std::vector<Write> Writes() const {
        std::vector<Write> out;
        for (const auto& w : ports->writes()) out.push_back({w.baud, std::string(w.bytes.begin(), w.bytes.end())});
        return out;
    }
};

std::string SaidFor(ReceiverSpeech speech, uint32_t baud) {
    if (speech == BinaryHeard)
        return "Ferrovane: the receiver spoke SiRF binary at " + std::to_string(baud) + " baud" +
               (baud == 4800 ? ", as gpsd leaves it" : "") + "; switched it back to NMEA at 4800 baud\n";
    return "Ferrovane: the receiver spoke NMEA at " + std::to_string(baud) + " baud; switched it back to 4800 baud\n";
}

}  // namespace

TEST_F(ReachReceiverTest, TheStartsReadFindsTheReceiverInEachStateAndWritesOnlyTheOneMessage) {
    struct Row {
        const char* legend;
        sim::Options receiver;
        Before before;
        ReceiverSpeech heard;  // NothingHeard: nothing is sent
        uint32_t heardBaud;
        bool readFailed;
        uint32_t fromMs, toMs;  // how long the read takes, on the virtual clock
    };
    const Row rows[] = {
        // The 4800 read ends at the first frame; the version line follows within its 4 s.
        {"SiRF binary at 4800, as gpsd leaves it", Receiver(sim::Mode::SirfBinary, 4800), Before::Nothing, BinaryHeard, 4800, false, 0, 7'000},
        {"left by gpsd 3.22 (captured session)", sim::Options{}, Before::GpsdSession, BinaryHeard, 4800, false, 0, 7'000},
        // The 4800 read's 10 to 12 s, 3 s at each rate below, a second to hear it, the wait and the version.
        {"SiRF binary at 9600", Receiver(sim::Mode::SirfBinary, 9600), Before::Nothing, BinaryHeard, 9600, false, 11'000, 19'000},
        {"SiRF binary at 19200", Receiver(sim::Mode::SirfBinary, 19200), Before::Nothing, BinaryHeard, 19200, false, 14'000, 22'000},
        {"SiRF binary at 38400", Receiver(sim::Mode::SirfBinary, 38400), Before::Nothing, BinaryHeard, 38400, false, 17'000, 25'000},
        {"SiRF binary at 57600", Receiver(sim::Mode::SirfBinary, 57600), Before::Nothing, BinaryHeard, 57600, false, 20'000, 28'000},
        {"SiRF binary at 115200", Receiver(sim::Mode::SirfBinary, 115200), Before::Nothing, BinaryHeard, 115200, false, 23'000, 31'000},
        {"NMEA at 4800: the specified read, nothing else", sim::Options{}, Before::Nothing, NothingHeard, 0, false, 0, 5'000},
        {"NMEA at 9600", Receiver(sim::Mode::Nmea, 9600), Before::Nothing, NmeaHeard, 9600, false, 11'000, 19'000},
        {"NMEA at 19200", Receiver(sim::Mode::Nmea, 19200), Before::Nothing, NmeaHeard, 19200, false, 14'000, 22'000},
        {"NMEA at 38400", Receiver(sim::Mode::Nmea, 38400), Before::Nothing, NmeaHeard, 38400, false, 17'000, 25'000},
        {"NMEA at 57600", Receiver(sim::Mode::Nmea, 57600), Before::Nothing, NmeaHeard, 57600, false, 20'000, 28'000},
        {"NMEA at 115200", Receiver(sim::Mode::Nmea, 115200), Before::Nothing, NmeaHeard, 115200, false, 23'000, 31'000},
        // Nothing at 4800 for 10 to 12 s, then one read time-out of silence at each other rate.
        {"silent", Faulty([](sim::Faults& f) { f.silent = true; }), Before::Nothing, NothingHeard, 0, true, 15'000, 17'100},
        // Bytes at every rate, none of them a sentence or a frame: 10 to 12 s, then 3 s at each rate.
        {"garbage only: NMEA at 2400, a rate not listened at", Receiver(sim::Mode::Nmea, 2400), Before::Nothing, NothingHeard, 0, true, 25'000, 27'100},
        // Sentences at 4800: the receiver is there; "Read Failed!" at the specified time.
        {"NMEA at 4800 without a version line", Faulty([](sim::Faults& f) { f.noVersionLine = true; }), Before::Nothing, NothingHeard, 0, true, 10'000, 12'100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Prepare(row.receiver, row.before);
        currentVersion.clear();
        boxes.clear();
        const uint64_t start = clock.nowMs();
        testing::internal::CaptureStderr();
        const bool read = ReadVersionInAnyState();
        const std::string said = testing::internal::GetCapturedStderr();
        const uint64_t lasted = clock.nowMs() - start;

        std::vector<Write> expected;
        if (row.heard == BinaryHeard) expected.push_back({row.heardBaud, Text(SwitchToNmeaFrame)});
        if (row.heard == NmeaHeard) expected.push_back({row.heardBaud, Text(NmeaModeSentence)});
        EXPECT_EQ(Writes(), expected) << "nothing while listening; the one message at the rate heard";
        EXPECT_EQ(said, row.heard == NothingHeard ? "" : SaidFor(row.heard, row.heardBaud));
        EXPECT_EQ(read, !row.readFailed);
        EXPECT_EQ(currentVersion, row.readFailed ? L"" : ReceiverVersion);
        EXPECT_EQ(boxTexts(), row.readFailed ? std::vector<std::wstring>{L"Read Failed!"} : std::vector<std::wstring>{});
        EXPECT_GE(lasted, row.fromMs);
        EXPECT_LE(lasted, row.toMs);
        // As the specified read leaves it: GpsPort open at 4800.
        EXPECT_TRUE(GpsPort.handle);
        EXPECT_EQ(ports->lastAppliedBaud(), 4800u);
        if (!row.readFailed) {
            EXPECT_EQ(ports->receiver().mode(), sim::Mode::Nmea);
            EXPECT_EQ(ports->receiver().receiverBaud(), 4800u);
        }
    }
}

TEST_F(ReachReceiverTest, BeforeAnUpdateOnlyAReceiverNotInNmeaAt4800IsSentAnything) {
    struct Row {
        const char* legend;
        sim::Options receiver;
        std::vector<Write> writes;
        bool versionRead;
        uint32_t toMs;
    };
    const Row rows[] = {
        {"NMEA at 4800: heard at once, nothing sent", sim::Options{}, {}, false, 2'000},
        {"NMEA at 4800 without a version line: the same", Faulty([](sim::Faults& f) { f.noVersionLine = true; }), {}, false, 2'000},
        {"silent: a second at each rate, no box", Faulty([](sim::Faults& f) { f.silent = true; }), {}, false, 6'100},
        {"SiRF binary at 4800", Receiver(sim::Mode::SirfBinary, 4800), {{4800, Text(SwitchToNmeaFrame)}}, true, 7'000},
        {"NMEA at 57600", Receiver(sim::Mode::Nmea, 57600), {{57600, Text(NmeaModeSentence)}}, true, 20'000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        useReceiver(row.receiver);
        currentVersion.clear();
        boxes.clear();
        const uint64_t start = clock.nowMs();
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReachReceiver(), row.versionRead);
        testing::internal::GetCapturedStderr();
        EXPECT_LE(clock.nowMs() - start, row.toMs);
        EXPECT_EQ(Writes(), row.writes);
        EXPECT_EQ(currentVersion, row.versionRead ? ReceiverVersion : L"");
        EXPECT_TRUE(boxTexts().empty());
        EXPECT_FALSE(GpsPort.handle) << "closed for the update's own open";
    }
}

TEST_F(ReachReceiverTest, APortThatFailsEndsTheListeningAtOnce) {
    sim::Options silent;
    silent.faults.silent = true;
    useReceiver(silent);
    OpenGpsPort(true);
    ports->faults().readFails = true;
    const uint64_t start = clock.nowMs();
    EXPECT_EQ(ListenForReceiver(ListeningRates, std::size(ListeningRates)).speech, NothingHeard);
    EXPECT_LT(clock.nowMs() - start, 100u);
    EXPECT_TRUE(ports->writes().empty());

    // The start's read gives up at once, without a box, as the specified read does.
    ports->faults().readFails = false;
    ports->faults().openFails = true;
    EXPECT_FALSE(ReadVersionInAnyState());
    EXPECT_EQ(boxTexts(), std::vector<std::wstring>{L"COM2 can't be opened."});
}

// A frame read at one rate and still queued must not be taken for the next rate's.
TEST_F(ReachReceiverTest, WhatCameAtTheLastRateIsNotTakenForTheNext) {
    sim::Options silent;
    silent.faults.silent = true;
    useReceiver(silent);
    OpenGpsPort(true);
    const uint32_t at9600[] = {9600}, at19200[] = {19200};
    EXPECT_EQ(ListenForReceiver(at9600, 1).speech, NothingHeard);
    ports->injectFromReceiver("\xA0\xA2\x00\x02\x0B\x84\x00\x8F\xB0\xB3"s);  // came in, unread, at 9600
    EXPECT_EQ(ListenForReceiver(at19200, 1).speech, NothingHeard);
    EXPECT_TRUE(ports->writes().empty());
}

TEST(SpeechRecognizer, TellsASentenceOrAFrameByItsChecksumAndFraming) {
    const std::string frame = "\xA0\xA2\x00\x02\x0B\x84\x00\x8F\xB0\xB3"s;
    struct Row {
        const char* legend;
        std::string bytes;
        ReceiverSpeech heard;  // what the last byte completes
    } rows[] = {
        {"a sentence", "$GPGGA,120000.000,4807.0380,N*07\r\n", NmeaHeard},
        {"lower-case checksum digits", "$PSRFTXT,Version:2.3*2c\r\n", NmeaHeard},
        {"after junk and a broken sentence", "\xFF$GP\x01$GPGGA,120000.000,4807.0380,N*07\r\n", NmeaHeard},
        {"wrong checksum", "$GPGGA,120000.000,4807.0380,N*08\r\n", NothingHeard},
        {"no checksum", "$GPGGA,120000.000,4807.0380,N\r\n", NothingHeard},
        {"LF alone", "$GPGGA,120000.000,4807.0380,N*07\n", NothingHeard},
        {"a control byte inside", "$GPGGA,1\x01" "20000.000,4807.0380,N*06\r\n", NothingHeard},
        {"an address that is no word", "$*00\r\n", NothingHeard},
        {"a frame", frame, BinaryHeard},
        {"a frame after a false start with a long length", "\xA0\xA2\x03\xFF\x00"s + frame, BinaryHeard},
        {"a frame after a false start with a short length", "\xA0\xA2\x00\x01"s + frame, BinaryHeard},
        {"a frame with a wrong checksum", "\xA0\xA2\x00\x02\x0B\x84\x00\x90\xB0\xB3"s, NothingHeard},
        {"a frame with a wrong end", "\xA0\xA2\x00\x02\x0B\x84\x00\x8F\xB0\xB2"s, NothingHeard},
        {"a frame one byte short", "\xA0\xA2\x00\x02\x0B\x00\x8F\xB0\xB3"s, NothingHeard},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        CSpeechRecognizer recognizer;
        ReceiverSpeech last = NothingHeard;
        for (size_t i = 0; i < row.bytes.size(); ++i) {
            last = recognizer.Take(static_cast<uint8_t>(row.bytes[i]));
            if (i + 1 < row.bytes.size()) {
                EXPECT_EQ(last, NothingHeard) << "at byte " << i;
            }
        }
        EXPECT_EQ(last, row.heard);
    }
}
