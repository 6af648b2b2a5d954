// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver messages byte for byte, and the checks of the operations that send them.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "platform/DeviceNames.h"
#include "tests/support/LinkFixture.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReceiverMessages.h"
#include "updatetool/link/SerialLink.h"

using testing_support::LinkFixture;

namespace {

// Copies exactly m.length bytes, so the zero bytes inside binary frames are kept rather than
// ending the string early.
std::string AsString(const ReceiverMessage& m) { return std::string(reinterpret_cast<const char*>(m.bytes), m.length); }

std::vector<uint8_t> AsBytes(const ReceiverMessage& m) { return std::vector<uint8_t>(m.bytes, m.bytes + m.length); }

// Renders each byte as two upper-case digits with one space between bytes. For example, {0xA0,
// 0x02} gives "A0 02". Tests compare these strings so that a failure prints the bytes that differ
// in readable form.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Reads two digits at every third character, so it expects the spacing that Hex writes. For "53
// 02" (size 5), i=0 gives 0x53, i=3 gives 0x02, and i=6 stops because 7 < 5 fails. An empty string
// gives no bytes.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Framing built here from the content alone, so the code's checksums are checked, not restated.
// NMEA: "$", the body, "*", the XOR of the body's bytes in two upper-case hex digits, CR LF.
std::string NmeaFramed(const std::string& body) {
    uint8_t x = 0;
    for (char c : body) x ^= static_cast<uint8_t>(c);
    char hh[3];
    // %02X always yields two upper-case digits for a uint8_t, and the buffer of 3 holds them plus
    // the terminator.
    std::snprintf(hh, sizeof hh, "%02X", x);
    return "$" + body + "*" + hh + "\r\n";
}

// SiRF binary: A0 A2, the payload's length (big-endian), the payload, the sum of its bytes in
// 15 bits (big-endian), B0 B3.
std::vector<uint8_t> SirfFramed(const std::vector<uint8_t>& payload) {
    const size_t length = payload.size();
    // Summing from 0u keeps the total unsigned before it is cut to 15 bits. For the payload 53 02,
    // the sum is 0x53 + 0x02 = 0x55, so the checksum bytes are 00 55.
    const unsigned sum = std::accumulate(payload.begin(), payload.end(), 0u) & 0x7FFF;
    // The length goes in high byte first, so a two-byte payload gives 00 02.
    std::vector<uint8_t> frame = {0xA0, 0xA2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The checksum is written high byte first, then the end marker.
    for (unsigned b : {sum >> 8, sum & 0xFF, 0xB0u, 0xB3u}) frame.push_back(static_cast<uint8_t>(b));
    return frame;
}

}  // namespace

TEST(ReceiverMessages, SentencesAreExactBytesWithCorrectChecksums) {
    struct Case {
        const char* legend;
        const ReceiverMessage* message;
        const char* body;  // between "$" and "*"
    } cases[] = {
        {"SiRF binary at 38400, 8N1", &BinaryModeSentence, "PSRF100,0,38400,8,1,0"},
        {"RMC every second", &RmcRateSentence, "PSRF103,4,0,1,1"},
        {"navigation initialisation: the reset", &NavInitSentence,
         "PSRF101,-2686700,-4304200,3851624,75000,497260,921,12,8"},
        {"NMEA at 4800, 8N1: a receiver found at another rate", &NmeaModeSentence, "PSRF100,1,4800,8,1,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // The whole sentence is compared, so the body, the checksum digits and CR LF must all
        // match.
        EXPECT_EQ(AsString(*c.message), NmeaFramed(c.body));
    }
}

TEST(ReceiverMessages, FramesAreExactBytesWithCorrectChecksums) {
    struct Case {
        const char* legend;
        const ReceiverMessage* message;
        const char* payload;
    } cases[] = {
        {"flash update", &FlashUpdateFrame, "94"},
        {"boot command", &BootCommandFrame, "53 02"},
        {"switch to NMEA at 4800 (12 C0): GGA every second, GSA and GSV every 5 s, the rest off",
         &SwitchToNmeaFrame, "81 02 01 01 00 01 05 01 05 01 00 01 00 01 00 01 00 01 00 01 00 01 12 C0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // Both sides go through Hex so that a mismatch shows byte by byte.
        EXPECT_EQ(Hex(AsBytes(*c.message)), Hex(SirfFramed(FromHex(c.payload))));
    }
}

TEST_F(LinkFixture, SendNmeaSentenceWritesTheSentenceAloneInOneWrite) {
    OpenGpsPort(true);
    SendNmeaSentence(BinaryModeSentence);
    SendNmeaSentence(RmcRateSentence);
    // Each sentence must arrive as exactly one recorded write, with nothing written between or
    // around them.
    EXPECT_EQ(writtenStrings(), (std::vector<std::string>{AsString(BinaryModeSentence), AsString(RmcRateSentence)}));
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(LinkFixture, SendWithGpsPortClosedReportsAndReturns) {
    // With the port closed, the sentence gives one box. The frame gives two: one for the failed
    // call and one for the byte count that does not match.
    SendNmeaSentence(BinaryModeSentence);
    SendBinaryFrame(FlashUpdateFrame);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (testing_support::RecordedBox{L"writefile fail!", L"Error", 0, false}));
    EXPECT_EQ(shown[1], (testing_support::RecordedBox{L"Error.. Cannot transmit to UART", L"Write Message", 0, false}));
    EXPECT_EQ(shown[2], (testing_support::RecordedBox{L"Error.. Incorrect transmission to UART", L"Write Message", 0, false}));
    EXPECT_TRUE(ports->writes().empty());
}

TEST_F(LinkFixture, SendBinaryFrameChecksCallAndCountIndependently) {
    struct Case {
        const char* name;
        bool writeFails;
        std::optional<uint32_t> shortWrite;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"whole frame", false, std::nullopt, {}},
        {"7 of 10 bytes", false, 7u, {L"Error.. Incorrect transmission to UART"}},
        {"failed write", true, std::nullopt,
         {L"Error.. Cannot transmit to UART", L"Error.. Incorrect transmission to UART"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Faults are cleared before opening, so the previous case's faults cannot disturb the
        // open. They are set after opening, so they touch only the frame's write.
        ports->faults().writeFails = false;
        ports->faults().shortWrite.reset();
        OpenGpsPort(true);
        ports->faults().writeFails = c.writeFails;
        ports->faults().shortWrite = c.shortWrite;
        SendBinaryFrame(BootCommandFrame);
        // A short write reports only the count. A failed write reports both the call and the
        // count, because the two checks run separately.
        EXPECT_EQ(boxTexts(), c.expected);
        for (const auto& b : boxes.boxes()) EXPECT_EQ(b.title, L"Write Message");
    }
}

TEST_F(LinkFixture, SwitchToNmeaNeedsTheLinkAndChecksItsWrite) {
    // Called before any Open, it shows a box and writes nothing.
    serialLink.SwitchToNmea();
    EXPECT_EQ(boxTexts(), std::vector<std::wstring>{L"Error.. COM had not be opened"});
    EXPECT_EQ(boxes.boxes()[0].title, L"Message");
    EXPECT_TRUE(ports->writes().empty());

    boxes.clear();
    ASSERT_TRUE(serialLink.Open(L"COM2:", 57600));
    serialLink.SwitchToNmea();
    EXPECT_TRUE(boxTexts().empty());
    ASSERT_EQ(writtenStrings().size(), 1u);
    EXPECT_EQ(writtenStrings()[0], AsString(SwitchToNmeaFrame));
    // The frame goes out at the rate the link was opened at, with no change of rate before
    // sending.
    EXPECT_EQ(ports->writes()[0].baud, 57600u);

    ports->faults().writeFails = true;
    serialLink.SwitchToNmea();
    // The same two reports as SendBinaryFrame, but under the title "Message" rather than "Write
    // Message".
    EXPECT_EQ(boxTexts(), (std::vector<std::wstring>{L"Error.. Cannot transmit to UART",
                                                     L"Error.. Incorrect transmission to UART"}));
    for (const auto& b : boxes.boxes()) EXPECT_EQ(b.title, L"Message");
}

TEST_F(LinkFixture, ResetGpsModuleSendsNavInitAt4800AndCloses) {
    const uint64_t before = clock.nowMs();
    EXPECT_TRUE(serialLink.ResetGpsModule());
    // Time is read from the virtual clock, so the wait is measured without real delay.
    EXPECT_GE(clock.nowMs() - before, 5100u);
    EXPECT_FALSE(ports->isOpen());
    EXPECT_FALSE(serialLink.IsOpen());
    ASSERT_EQ(writtenStrings(), std::vector<std::string>{AsString(NavInitSentence)});
    EXPECT_EQ(ports->writes()[0].baud, 4800u);
    // Only the low 32 bits of the flags are compared.
    EXPECT_EQ(ports->lastSettings().flags & 0xFFFFFFFFu, 0x0093u);
    const platform::Timeouts t = ports->lastTimeouts();
    EXPECT_EQ(t, (platform::Timeouts{250, 100, 10, 0, 0}));
    // A plain open and close: no queue sizes, events, discarding or modem lines.
    for (const auto& call : ports->calls())
        EXPECT_TRUE(call.what == "open" || call.what == "settings" || call.what == "timeouts" ||
                    call.what == "write" || call.what == "close")
            << call.what;
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(LinkFixture, ResetGpsModuleWithThePortHeldFailsAtOnceAndKeepsTheHolder) {
    // The link holds the port, so ResetGpsModule's own open fails.
    ASSERT_TRUE(serialLink.Open(L"COM2:", 38400));
    const uint64_t before = clock.nowMs();
    EXPECT_FALSE(serialLink.ResetGpsModule());
    // An unchanged clock shows that the failure returns without any wait.
    EXPECT_EQ(clock.nowMs(), before);
    EXPECT_EQ(boxTexts(), std::vector<std::wstring>{L"Unable to open COM2:, Error No.=16"});
    EXPECT_EQ(boxes.boxes()[0].title, L"Error");
    EXPECT_TRUE(serialLink.IsOpen());  // the link's own connection is not lost
}

TEST_F(LinkFixture, ResetGpsModuleWithTimeoutsRefusedKeepsTheConnectionForTheNextClose) {
    ports->faults().refuseTimeouts = true;
    // When the time-out settings are refused, the port stays open and the link keeps it, so the
    // later Close is what closes it.
    EXPECT_FALSE(serialLink.ResetGpsModule());
    EXPECT_EQ(boxTexts(), std::vector<std::wstring>{L"Unable to set the time-out parameters"});
    EXPECT_TRUE(serialLink.IsOpen());
    serialLink.Close();
    EXPECT_FALSE(ports->isOpen());
}
