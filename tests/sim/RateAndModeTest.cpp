// SPDX-License-Identifier: GPL-2.0-or-later
// Line rates (a mismatch garbles both ways), the switch to SiRF binary and back, boot mode,
// restart, and the start options.
#include <gtest/gtest.h>
#include <termios.h>

#include "SimTestSupport.h"
#include "receiver-sim/Nmea.h"
#include "receiver-sim/PtyHost.h"
#include "receiver-sim/SirfBinary.h"

using namespace simtest;

namespace {

// Feeds bytes to the parser one at a time and collects each payload it completes. Bytes that never
// form a whole frame add nothing.
std::vector<std::vector<uint8_t>> framesIn(const std::string& bytes) {
    sim::SirfBinaryParser parser;
    std::vector<std::vector<uint8_t>> frames;
    for (char c : bytes) {
        if (auto payload = parser.push(static_cast<uint8_t>(c))) frames.push_back(*payload);
    }
    return frames;
}

// startBinaryBaud is set for every mode; StartsInTheModeAndRateAskedFor shows which modes actually
// use it.
sim::Options startingIn(sim::Mode mode, uint32_t baud = 38400) {
    sim::Options options;
    options.startState = static_cast<uint32_t>(mode);
    options.startBinaryBaud = baud;
    return options;
}

}  // namespace

TEST(Messages, StoredChecksumsMatchTheirFramingRules) {
    for (const Bytes* sentence : {&BinaryModeSentence, &RmcRateSentence, &NavInitSentence}) {
        const std::string text = textOf(*sentence);
        // substr(1, size - 6) drops the leading '$' and the 5-character "*hh" CR LF tail. Framing
        // the body again must rebuild the stored sentence byte for byte.
        EXPECT_EQ(sim::nmea::frame(text.substr(1, text.size() - 6)), text);
    }
    for (const Bytes* frame : {&FlashUpdateFrame, &BootCommandFrame, &SwitchToNmeaFrame}) {
        // For binary frames, the 4 leading bytes (start pair and length) and the 4 trailing bytes
        // (checksum and end pair) are stripped, and the payload is framed again.
        const Bytes payload(frame->begin() + 4, frame->end() - 4);
        EXPECT_EQ(sim::SirfBinaryParser::frame(payload), *frame);
    }
    EXPECT_EQ(switchToNmeaFrameAt(4800), SwitchToNmeaFrame);
}

TEST(LineRates, ReceiverOutputReadAtAnotherRateIsGarbledAndScaled) {
    sim::ReceiverModel reference(sim::Options{});
    VirtualHost referenceHost(reference);
    // Ten seconds read at 4800 give the byte count that the other rates are scaled from.
    const size_t atRightRate = referenceHost.runFor(10'000).size();
    for (uint32_t hostBaud : {300u, 1200u, 2400u, 9600u, 38400u, 57600u, 115200u, 460800u, 921600u}) {
        SCOPED_TRACE(hostBaud);
        sim::ReceiverModel model(sim::Options{});
        VirtualHost host(model);
        host.baud = hostBaud;
        const std::string got = host.runFor(10'000);
        EXPECT_EQ(got.find('$'), std::string::npos);
        EXPECT_EQ(got.find('\n'), std::string::npos);
        for (char c : got) EXPECT_GE(static_cast<uint8_t>(c), 0xC0);
        // Bytes read at the wrong rate scale with the host rate. For example, 9600 should give
        // twice the 4800 count, within 1% plus one byte.
        const double expected = static_cast<double>(atRightRate) * hostBaud / 4800.0;
        EXPECT_NEAR(static_cast<double>(got.size()), expected, expected * 0.01 + 1);
    }
}

TEST(LineRates, ALineWithoutARateCarriesNothingEitherWay) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    // With a rate of 0, the host's command never reaches the model, and the model's output is
    // counted as lost.
    host.baud = 0;  // a rate the host side cannot name, or a hung-up line
    host.write(BinaryModeSentence);
    EXPECT_EQ(host.runFor(5000), "");
    EXPECT_EQ(model.mode(), sim::Mode::Nmea);
    EXPECT_GT(model.bytesLost(), 900u);  // five seconds of NMEA output
}

TEST(LineRates, EveryTermiosRateIsNamedForThePty) {
    const struct {
        unsigned speed;
        uint32_t rate;
    } cases[] = {{B300, 300}, {B4800, 4800}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
                 {B921600, 921600}, {B4000000, 4000000}, {B0, 0}, {0010000, 0}};  // 0010000: BOTHER, a rate given in numbers
    // rateOf turns each termios speed constant into bits per second. Both B0 and the numeric-rate
    // flag map to 0, meaning no usable rate.
    for (const auto& c : cases) EXPECT_EQ(sim::PtyHost::rateOf(c.speed), c.rate) << c.rate;
}

TEST(LineRates, CommandsSentAtAnotherRateAreNotUnderstood) {
    for (uint32_t hostBaud : {300u, 2400u, 9600u, 38400u, 115200u, 460800u, 921600u}) {
        SCOPED_TRACE(hostBaud);
        sim::ReceiverModel model(sim::Options{});
        VirtualHost host(model);
        host.baud = hostBaud;
        // Both commands are sent at the wrong rate. After a second, the model must still be in
        // NMEA at 4800 and must not be restarting.
        host.write(BinaryModeSentence);
        host.write(NavInitSentence);
        host.wait(1000);
        EXPECT_EQ(model.mode(), sim::Mode::Nmea);
        EXPECT_EQ(model.receiverBaud(), 4800u);
        EXPECT_FALSE(model.restarting());
    }
}

TEST(ModeSwitch, BinaryModeSentenceAt4800TakesItToSirfBinaryAt38400) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    host.wait(1500);
    host.write(BinaryModeSentence);
    EXPECT_EQ(model.mode(), sim::Mode::SirfBinary);
    EXPECT_EQ(model.receiverBaud(), 38400u);
    // The tool sends it a second time at 4800: garbled at 38400, changes nothing.
    host.wait(2000);
    host.write(BinaryModeSentence);
    EXPECT_EQ(model.mode(), sim::Mode::SirfBinary);
    // From here the host reads at the receiver's rate, so the output should parse as binary
    // frames.
    host.baud = 38400;
    const std::string got = host.runFor(3000);
    EXPECT_EQ(got.find('$'), std::string::npos);
    const auto frames = framesIn(got);
    ASSERT_GE(frames.size(), 4u);
    size_t framed = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i][0], i % 2 == 0 ? 0x02 : 0x29);  // measured, then geodetic navigation data
        // Each frame costs its payload plus 8 bytes of framing. If the sum equals the bytes read,
        // nothing but whole frames was sent.
        framed += frames[i].size() + 8;
    }
    EXPECT_EQ(framed, got.size()) << "nothing but whole frames";
}

TEST(ModeSwitch, BadOrForeignSentencesAreIgnored) {
    const std::vector<std::string> cases = {
        "$PSRF100,0,38400,8,1,0*3D\r\n",          // wrong checksum
        "$PSRF100,0,38400,8,1,0\r\n",             // no checksum
        sim::nmea::frame("PSRF100,2,38400,8,1,0"),  // unknown protocol
        sim::nmea::frame("PSRF100,0,12345,8,1,0"),  // unknown rate
        sim::nmea::frame("PSRF100,0,38400,7,1,0"),  // 7 data bits
        "PSRF100,0,38400,8,1,0*3C\r\n",           // no "$"
        sim::nmea::frame("GPGGA,1,2,3"),
    };
    // Every case gets a fresh model, so no sentence can affect the next one.
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        sim::ReceiverModel model(sim::Options{});
        VirtualHost host(model);
        host.write(text);
        EXPECT_EQ(model.mode(), sim::Mode::Nmea);
        EXPECT_EQ(model.receiverBaud(), 4800u);
    }
}

TEST(ModeSwitch, Psrf100TakesTheRateItGives) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    host.write(sim::nmea::frame("PSRF100,0,57600,8,1,0"));
    EXPECT_EQ(model.mode(), sim::Mode::SirfBinary);
    EXPECT_EQ(model.receiverBaud(), 57600u);
}

TEST(ModeSwitch, WhatFollowsASwitchInTheSameWriteArrivesAtTheOldRate) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    Bytes both = BinaryModeSentence;
    both.insert(both.end(), FlashUpdateFrame.begin(), FlashUpdateFrame.end());
    // The flash-update frame reaches the model at 4800 after the switch. The model therefore stays
    // in SiRF binary instead of entering boot mode.
    host.write(both);
    EXPECT_EQ(model.mode(), sim::Mode::SirfBinary);  // the frame went out at 4800: not understood
}

TEST(ModeSwitch, BinaryFramesInSirfBinary) {
    struct Case {
        const char* name;
        Bytes bytes;
        sim::Mode mode;
        uint32_t baud;
    };
    Bytes corrupt = FlashUpdateFrame;
    corrupt[6] ^= 1;
    Bytes badEnd = FlashUpdateFrame;
    badEnd[8] = 0xB2;
    // Stray bytes, among them an A0 A2 start pair, come before a real frame. The parser must
    // resynchronise and still act on the frame.
    Bytes afterJunk = {0xA0, 0x00, 0xA0, 0xA2, 0x7F, 0xFF, 0x12, 0xB0};
    afterJunk.insert(afterJunk.end(), FlashUpdateFrame.begin(), FlashUpdateFrame.end());
    Bytes bootTooEarly = BootCommandFrame;
    const std::vector<Case> cases = {
        {"flash update", FlashUpdateFrame, sim::Mode::BootMode, 38400},
        {"switch to NMEA", SwitchToNmeaFrame, sim::Mode::Nmea, 4800},
        {"switch to NMEA at 9600", switchToNmeaFrameAt(9600), sim::Mode::Nmea, 9600},
        {"bad checksum", corrupt, sim::Mode::SirfBinary, 38400},
        {"bad end bytes", badEnd, sim::Mode::SirfBinary, 38400},
        {"resync after junk", afterJunk, sim::Mode::BootMode, 38400},
        {"boot command outside boot mode", bootTooEarly, sim::Mode::SirfBinary, 38400},
        {"NMEA text", BinaryModeSentence, sim::Mode::SirfBinary, 38400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReceiverModel model(startingIn(sim::Mode::SirfBinary));
        VirtualHost host(model);
        host.baud = 38400;
        host.write(c.bytes);
        EXPECT_EQ(model.mode(), c.mode);
        EXPECT_EQ(model.receiverBaud(), c.baud);
    }
}

TEST(ModeSwitch, SwitchToNmeaIsUnderstoodOnlyAtTheReceiversRate) {
    for (uint32_t receiverBaud : {38400u, 57600u, 115200u}) {
        for (uint32_t hostBaud : {38400u, 57600u, 115200u}) {
            SCOPED_TRACE(std::to_string(receiverBaud) + " / " + std::to_string(hostBaud));
            sim::ReceiverModel model(startingIn(sim::Mode::SirfBinary, receiverBaud));
            VirtualHost host(model);
            host.baud = hostBaud;
            host.write(SwitchToNmeaFrame);
            // Only the three cases where the host rate equals the receiver rate may switch to
            // NMEA.
            EXPECT_EQ(model.mode() == sim::Mode::Nmea, receiverBaud == hostBaud);
        }
    }
}

TEST(ModeSwitch, SwitchToNmeaGivesTheFramesPeriodsAndAVersionLine) {
    sim::ReceiverModel model(startingIn(sim::Mode::SirfBinary, 57600));
    VirtualHost host(model);
    host.baud = 57600;
    host.wait(3000);
    // Bytes 4 to 27 are the 24-byte payload, without the 4-byte head and the 4-byte tail. The
    // single bytes changed below set the sentence periods before the frame is rebuilt with a fresh
    // checksum.
    Bytes payload(SwitchToNmeaFrame.begin() + 4, SwitchToNmeaFrame.begin() + 28);
    payload[2] = 2;   // GGA every 2 s
    payload[6] = 0;   // GSA off
    payload[10] = 1;  // RMC every second
    host.write(sim::SirfBinaryParser::frame(payload));
    ASSERT_EQ(model.mode(), sim::Mode::Nmea);
    host.baud = 4800;
    // 9.99 s at 4800 leaves room for five 2-second GGAs and ten 1-second RMCs, with no eleventh.
    const auto lines = linesOf(host.runFor(9'990));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_FALSE(isVersionLine(lines[0])) << "the announcement comes first";
    EXPECT_TRUE(isVersionLine(lines[1]));
    int gga = 0, gsa = 0, rmc = 0, gsv = 0;
    for (const auto& line : lines) {
        gga += line.rfind("$GPGGA", 0) == 0;
        gsa += line.rfind("$GPGSA", 0) == 0;
        rmc += line.rfind("$GPRMC", 0) == 0;
        gsv += line.rfind("$GPGSV", 0) == 0;
    }
    EXPECT_EQ(gga, 5);
    EXPECT_EQ(gsa, 0);
    EXPECT_EQ(rmc, 10);
    EXPECT_EQ(gsv, 4);
}

TEST(ModeSwitch, FlashUpdateThenBootCommandExpectsTheUploadAt115200) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    // runFor(0) drains the power-up output before the binary-mode sentence is written at 4800.
    host.runFor(0);  // the power-up output
    host.write(BinaryModeSentence);
    host.baud = 38400;
    host.write(FlashUpdateFrame);
    EXPECT_EQ(model.mode(), sim::Mode::BootMode);
    EXPECT_EQ(model.receiverBaud(), 38400u);
    host.write(SwitchToNmeaFrame);  // not a boot mode command
    EXPECT_EQ(model.mode(), sim::Mode::BootMode);
    host.write(BootCommandFrame);
    EXPECT_EQ(model.mode(), sim::Mode::LoaderUpload);
    EXPECT_EQ(model.receiverBaud(), 115200u);
    // The host still reads at 38400 while the receiver waits at 115200. Nothing may arrive in
    // either case.
    EXPECT_EQ(host.runFor(5000), "");  // boot mode says nothing
}

TEST(ModeSwitch, NavInitRestartsAfterAShortSilenceWithTheVersionLineFirst) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    host.write(RmcRateSentence);
    host.wait(2'300);
    host.write(NavInitSentence);
    EXPECT_TRUE(model.restarting());
    // Ten milliseconds short of the restart silence, nothing may have come yet. The following 3 s
    // must then start with the announcement and the version line.
    EXPECT_EQ(host.runFor(sim::ReceiverModel::RestartSilenceMs - 10), "");
    const auto lines = linesOf(host.runFor(3000));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_FALSE(isVersionLine(lines[0])) << "the announcement comes first";
    EXPECT_TRUE(isVersionLine(lines[1]));
    EXPECT_FALSE(model.restarting());
    // The restart clears the RMC period that RmcRateSentence set, so no RMC line may follow.
    EXPECT_EQ(model.nmeaPeriods().rmc, 0);  // stored settings cleared
    for (const auto& line : lines) EXPECT_EQ(line.rfind("$GPRMC", 0), std::string::npos);
}

TEST(StartOptions, StartsInTheModeAndRateAskedFor) {
    struct Case {
        sim::Mode mode;
        uint32_t startBinaryBaud;
        uint32_t baud;
    };
    // NMEA ignores startBinaryBaud and starts at 4800. Both loader modes start at 115200 whatever
    // is given. SiRF binary and boot mode use the rate given.
    for (const Case& c : {Case{sim::Mode::Nmea, 38400, 4800}, Case{sim::Mode::SirfBinary, 115200, 115200},
                          Case{sim::Mode::SirfBinary, 57600, 57600}, Case{sim::Mode::BootMode, 38400, 38400},
                          Case{sim::Mode::LoaderUpload, 38400, 115200}, Case{sim::Mode::LoaderRunning, 38400, 115200}}) {
        SCOPED_TRACE(sim::modeName(c.mode));
        sim::ReceiverModel model(startingIn(c.mode, c.startBinaryBaud));
        // advanceTo(0) runs the start-up before mode and rate are read.
        model.advanceTo(0);
        EXPECT_EQ(model.mode(), c.mode);
        EXPECT_EQ(model.receiverBaud(), c.baud);
    }
}
