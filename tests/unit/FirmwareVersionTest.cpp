// SPDX-License-Identifier: GPL-2.0-or-later
// The version-line rules of ReadFirmwareVersion and PollVersionSentence, on scripted lines from a
// receiver that otherwise stays silent, and on the simulated receiver's own output.
#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/support/LinkFixture.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatefiles/StandIn.h"
#include "updatetool/state/ProgramState.h"

using testing_support::LinkFixture;

namespace {

// Each test starts with a receiver set to stay silent and a port already open, so the only bytes
// the version functions see are the ones a test injects.
class VersionLines : public LinkFixture {
protected:
    // useReceiver runs before OpenGpsPort(true), so the port each test inherits is fed by the
    // silent receiver and carries none of the default receiver's output.
    void SetUp() override {
        LinkFixture::SetUp();
        sim::Options silent;
        silent.faults.silent = true;
        useReceiver(silent);
        OpenGpsPort(true);
    }
};

}  // namespace

// Each case runs through both functions, which agree on the return value but store different text.
// A line counts as M form when the byte after '$' is 'M', and as V form when the byte at index 9
// is 'V' (in "$PSRFTXT,Version:" index 9 is the 'V'). For an M form both store everything after
// '$' up to and including the CR. For a V form ReadFirmwareVersion keeps only what lies between
// the first colon and the next hyphen, so "2.4.13.03.10-B7A1" gives "2.4.13.03.10".
// PollVersionSentence stores the whole line either way.
TEST_F(VersionLines, LinesGiveTheTablesVersionText) {
    struct Case {
        const char* name;
        std::string lines;
        bool found;
        // Expected currentVersion after ReadFirmwareVersion; poll holds the expected value after
        // PollVersionSentence.
        std::wstring read;  // ReadFirmwareVersion
        std::wstring poll;  // PollVersionSentence
    } cases[] = {
        {"V form", "$PSRFTXT,Version:2.4.13.03.10-B7A1*3F\r\n", true, L"2.4.13.03.10",
         L"PSRFTXT,Version:2.4.13.03.10-B7A1*3F\r"},
        {"M form, CR kept", "$MODULE 1.2-x\r\n", true, L"MODULE 1.2-x\r", L"MODULE 1.2-x\r"},
        {"hyphens before the colon do not end the text", "$PS-FTXT,V-er:7.1-9\r\n", true, L"7.1",
         L"PS-FTXT,V-er:7.1-9\r"},
        {"M wins over V", "$MSRFTXT,Version:1-2\r\n", true, L"MSRFTXT,Version:1-2\r", L"MSRFTXT,Version:1-2\r"},
        {"standard sentences are skipped, then a tail, then the version",
         "12,M,,0000*18\r\n$GPGGA,120000.000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,0000*47\r\n"
         "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n$GPRMC,120000.000,A,4807.038,N,01131.000,E,0.0,0.0,"
         "011226,,,A*6A\r\n$GPGSV,1,1,04,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45*75\r\n"
         "$PSRFTXT,Version:3.0-1*00\r\n",
         true, L"3.0", L"PSRFTXT,Version:3.0-1*00\r"},
        {"the first of several version lines ends the call",
         "$PSRFTXT,Version:1.0-A*00\r\n$PSRFTXT,Version:2.0-B*00\r\n", true, L"1.0", L"PSRFTXT,Version:1.0-A*00\r"},
        {"binary garbage before the line", std::string("\xA0\xA2\x00\x02\xFF\x00\x13\x37", 8) +
         "\n$PSRFTXT,Version:9.9-Z*00\r\n", true, L"9.9", L"PSRFTXT,Version:9.9-Z*00\r"},
        {"V form without a hyphen runs to the line end", "$PSRFTXT,Version:4.4\r\n", true, L"4.4",
         L"PSRFTXT,Version:4.4\r"},
    };
    // Both functions are run on every case, so one table pins down where their stored text
    // differs.
    for (const auto& c : cases) {
        for (bool poll : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (poll ? " (poll)" : " (read)"));
            // The port is closed and reopened, so each run reads a freshly opened port and not the
            // previous run's leftover bytes.
            OpenGpsPort(false);
            OpenGpsPort(true);
            boxes.clear();
            // The marker differs from every expected value, so the check below fails if a call
            // returns true without storing anything.
            currentVersion = L"previous";
            ports->injectFromReceiver(c.lines);
            EXPECT_EQ(poll ? PollVersionSentence() : ReadFirmwareVersion(), c.found);
            EXPECT_EQ(currentVersion, poll ? c.poll : c.read);
            // A version that is found shows no box from either function.
            EXPECT_TRUE(boxTexts().empty());
        }
    }
}

// None of these inputs holds a line that passes the checks, so ReadFirmwareVersion waits until its
// time limit, leaves currentVersion alone and shows exactly one "Read Failed!" box. "$GPGGA\r$MX"
// never reaches an LF, so "$MX" never begins a line. "$M" plus 298 bytes is 300 bytes before its
// LF, which is one byte too long to be examined.
TEST_F(VersionLines, LinesThatAreNotVersionLinesLeadToTheTimeLimit) {
    struct Case {
        const char* name;
        std::string lines;
    } cases[] = {
        // position 9 keeps the V of the earlier line; a short line must not look at it
        {"short line after a line that left V at position 9", "xxxxxxxxxV\r\n$GP\r\n"},
        {"no dollar", "PSRFTXT,Version:1-2\r\n"},
        {"CR alone does not end a line", "$GPGGA\r$MX"},
        {"300 bytes without an LF are dropped", "$M" + std::string(298, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGpsPort(false);
        OpenGpsPort(true);
        boxes.clear();
        // "kept" shows that a failed read writes nothing to currentVersion.
        currentVersion = L"kept";
        ports->injectFromReceiver(c.lines);
        EXPECT_FALSE(ReadFirmwareVersion());
        EXPECT_EQ(currentVersion, L"kept");
        EXPECT_EQ(boxTexts(), std::vector<std::wstring>{L"Read Failed!"});
    }
}

// "$M" plus 297 bytes is 299 bytes before the LF, just under the 300 that the previous test drops.
// The stored text is 'M' plus the 297 bytes, which makes 298, with no CR because the line has
// none.
TEST_F(VersionLines, A299ByteLineIsExamined) {
    ports->injectFromReceiver("$M" + std::string(297, 'y') + "\n");
    EXPECT_TRUE(ReadFirmwareVersion());
    EXPECT_EQ(currentVersion.size(), 298u);
}

// Index 9 of "$PSRFTXT,Very long day" is 'V', but the line has no colon. ReadFirmwareVersion
// passes over it and takes "5.1" from the next line. PollVersionSentence needs only the 'V', so it
// stores the whole line, CR included.
TEST_F(VersionLines, AVFormLineWithoutColonIsSkippedByReadButTakenByPoll) {
    const std::string line = "$PSRFTXT,Very long day\r\n";
    ports->injectFromReceiver(line + "$PSRFTXT,Version:5.1-0*00\r\n");
    EXPECT_TRUE(ReadFirmwareVersion());
    EXPECT_EQ(currentVersion, L"5.1");
    ports->injectFromReceiver(line);
    EXPECT_TRUE(PollVersionSentence());
    EXPECT_EQ(currentVersion, L"PSRFTXT,Very long day\r");
}

// With nothing arriving, both functions give up after more than 10 s and at most 12 s on the
// fixture's clock. Only ReadFirmwareVersion shows a box, and every field of that box is checked.
TEST_F(VersionLines, SilenceEndsAfterTenToTwelveSecondsWithTheStopBoxOnReadOnly) {
    for (bool poll : {false, true}) {
        SCOPED_TRACE(poll ? "poll" : "read");
        boxes.clear();
        // The time is read from the fixture's clock, so the 10 to 12 s bounds are in that clock's
        // milliseconds.
        const uint64_t before = clock.nowMs();
        EXPECT_FALSE(poll ? PollVersionSentence() : ReadFirmwareVersion());
        const uint64_t lasted = clock.nowMs() - before;
        EXPECT_GT(lasted, 10000u);
        EXPECT_LE(lasted, 12000u);
        if (poll) {
            EXPECT_TRUE(boxes.boxes().empty());
        } else {
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0], (testing_support::RecordedBox{L"Read Failed!", L"Message", 0x10, false}));
        }
    }
}

// Both a closed port and a port whose device hangs up in the middle of a line end the calls at
// once. The 100 ms bound covers all three calls together, and none of them may show a box.
TEST_F(VersionLines, APortThatIsNotOpenOrFailsEndsAtOnceWithoutABox) {
    OpenGpsPort(false);
    const uint64_t before = clock.nowMs();
    EXPECT_FALSE(ReadFirmwareVersion());
    EXPECT_FALSE(PollVersionSentence());
    OpenGpsPort(true);
    ports->injectFromReceiver("$PSRFTXT,Ver");
    ports->faults().hangUp = true;  // the device vanishes in the middle of a line
    EXPECT_FALSE(ReadFirmwareVersion());
    EXPECT_LT(clock.nowMs() - before, 100u);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(VersionLines, AClockSetBackEndsTheReadAtTheNextTest) {
    // A wrapped elapsed value counts as "more than 10 seconds": the read gives up at once.
    const uint64_t before = clock.nowMs();
    // The calendar shift is scheduled 3000 ms ahead. The 4100 ms bound leaves 1100 ms after the
    // shift for the read's next elapsed-time test to give up, instead of waiting out the full
    // limit.
    clock.scheduleCalendarShift(before + 3000, -3600);
    EXPECT_FALSE(ReadFirmwareVersion());
    EXPECT_LT(clock.nowMs() - before, 4100u);
    EXPECT_EQ(boxTexts(), std::vector<std::wstring>{L"Read Failed!"});
}

// Plain LinkFixture uses its default simulated receiver, which is not silent, so the version comes
// from its own output within the limit.
TEST_F(LinkFixture, TheSimulatedReceiversVersionIsReadWithinTheLimit) {
    OpenGpsPort(true);
    EXPECT_TRUE(ReadFirmwareVersion());
    // rfind with start position 0 can only match at index 0, so this is a prefix test. On failure
    // it prints the stored value as UTF-8.
    EXPECT_EQ(currentVersion.rfind(L"2.3.2.01.07", 0), 0u) << platform::toUtf8(currentVersion);
    EXPECT_TRUE(boxTexts().empty());
}

namespace {

// The announcement text is wrapped as a whole line of its own: '$', the text, a fixed suffix, then
// CR LF.
const std::string Announcement = "$" + std::string(updatefiles::SimulatedReceiverAnnouncement) + "*2E\r\n";
// This is the version line the simulated receiver sends. ReadFirmwareVersion reduces it to
// "2.3.2.01.07", as the prefix check above expects.
const std::string Version = "$PSRFTXT,Version:2.3.2.01.07-00000000*6B\r\n";
const std::string Gga = "$GPGGA,120000.000,4807.0380,N,01131.0000,E,1,08,1.0,545.4,M,46.9,M,,0000*5D\r\n";

}  // namespace

// The call that finds the version line also sets simulatedReceiver. It sets Yes when the
// announcement came before the version line as a whole line. It sets No when whole lines came
// without it, or when no version line came at all. It sets Unsure when the version line may follow
// a cut-off start, such as a first line that no line end precedes. A line that contains the
// announcement after other bytes, such as "XX", does not count.
TEST_F(VersionLines, TheReadThatFindsTheVersionNotesWhetherTheSimulatedReceiverAnnouncedItself) {
    const struct {
        const char* legend;
        std::string lines;
        SimulatedReceiver seen;
    } cases[] = {
        {"the announcement right before the version line", Announcement + Version, SimulatedReceiver::Yes},
        {"a whole sentence, then the announcement and the version", "\n" + Gga + Announcement + Version,
         SimulatedReceiver::Yes},
        {"the announcement, junk between, the version", Announcement + "\x81\x92\r\n" + Version,
         SimulatedReceiver::Yes},
        {"a real banner: whole sentences and the version, no announcement", "\n" + Gga + Gga + Version,
         SimulatedReceiver::No},
        {"the version line first: an announcement could have been cut off", Version, SimulatedReceiver::Unsure},
        {"the tail of the announcement, then the version", Announcement.substr(30) + Version,
         SimulatedReceiver::Unsure},
        {"a sentence that may be a tail (no line end before it), then the version", Gga + Version,
         SimulatedReceiver::Unsure},
        {"the announcement's text in a line of its own that is not the whole line",
         "\nXX" + Announcement + Gga + Version, SimulatedReceiver::No},
        {"no version line at all", Announcement + Gga, SimulatedReceiver::No},
    };
    for (const auto& c : cases) {
        for (bool poll : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.legend << (poll ? " (poll)" : " (read)"));
            OpenGpsPort(false);
            OpenGpsPort(true);
            // The flag is preset to a value other than the expected one, so a call that never
            // writes it fails the check. Expected Yes starts from No, and every other case starts
            // from Yes.
            simulatedReceiver = SimulatedReceiver::Yes;
            if (c.seen == SimulatedReceiver::Yes) simulatedReceiver = SimulatedReceiver::No;
            ports->injectFromReceiver(c.lines);
            // Only the flag is under test here, so the return value is not checked.
            poll ? PollVersionSentence() : ReadFirmwareVersion();
            EXPECT_EQ(simulatedReceiver.load(), c.seen);
        }
    }
}

// RecogniseReceiver keeps reading past a version line that leaves the answer Unsure, until a later
// version line settles it or the limit ends the read. The limit gives No. It returns the same
// value it stores, leaves currentVersion unchanged and shows no box even when it fails.
TEST_F(VersionLines, RecognisingReadsOnUntilAVersionLineDecidesAndKeepsTheVersion) {
    const struct {
        const char* legend;
        std::string lines;
        SimulatedReceiver seen;
    } cases[] = {
        {"a cut-off start, then a whole announcement before the next version line",
         Announcement.substr(20) + Version + Gga + Announcement + Version, SimulatedReceiver::Yes},
        {"a cut-off start, then whole sentences and a version line without it",
         Announcement.substr(20) + Version + Gga + Version, SimulatedReceiver::No},
        {"a cut-off start and nothing more: the limit", Version, SimulatedReceiver::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        OpenGpsPort(false);
        OpenGpsPort(true);
        boxes.clear();
        currentVersion = L"kept";
        ports->injectFromReceiver(c.lines);
        // The returned value and the stored flag must both match the expected verdict.
        EXPECT_EQ(RecogniseReceiver(), c.seen);
        EXPECT_EQ(simulatedReceiver.load(), c.seen);
        EXPECT_EQ(currentVersion, L"kept");
        EXPECT_TRUE(boxTexts().empty()) << "silent";
    }
}

// The default simulated receiver is recognised as itself. The realBanner option makes its output
// look like a real receiver, so the same calls yield a different version and No, and
// RecogniseReceiver agrees.
TEST_F(LinkFixture, TheSimulatedReceiverAnnouncesItselfAndARealBannerDoesNot) {
    OpenGpsPort(true);
    // ASSERT stops the test here, so the flag is never checked after a read that failed.
    ASSERT_TRUE(ReadFirmwareVersion());
    EXPECT_EQ(simulatedReceiver.load(), SimulatedReceiver::Yes);
    OpenGpsPort(false);

    sim::Options real;
    real.faults.realBanner = true;
    useReceiver(real);
    OpenGpsPort(true);
    ASSERT_TRUE(ReadFirmwareVersion());
    EXPECT_EQ(currentVersion, L"GSW3.2.2_3.1.00.12");
    EXPECT_EQ(simulatedReceiver.load(), SimulatedReceiver::No);
    EXPECT_EQ(RecogniseReceiver(), SimulatedReceiver::No);
}
