// SPDX-License-Identifier: GPL-2.0-or-later
// NMEA output at 4800: the version line, the periods of the sentences, checksums, and a version
// line within 10 s of any opening of the port.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "SimTestSupport.h"
#include "receiver-sim/Nmea.h"
#include "updatefiles/StandIn.h"

using namespace simtest;

namespace {

// The exact first line expected after power-up: the simulated receiver's announcement, framed as
// an NMEA sentence.
const std::string Announcement = sim::nmea::frame(std::string(updatefiles::SimulatedReceiverAnnouncement));

// Returns the text between the leading '$' and the first comma, so "$GPGGA,120003.000" gives
// "GPGGA". A line with no comma gives an empty string.
std::string addressOf(const std::string& line) {
    const size_t comma = line.find(',');
    return line.substr(1, comma == std::string::npos ? 0 : comma - 1);
}

}  // namespace

TEST(NmeaOutput, FirstLinesAfterPowerUpAreTheAnnouncementAndTheVersionLineInTheVForm) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    const auto lines = linesOf(host.runFor(500));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], Announcement);
    EXPECT_EQ(lines[0], model.announcementLine());
    EXPECT_TRUE(isValidNmeaLine(lines[0]));
    EXPECT_FALSE(isVersionLine(lines[0]));
    const std::string& line = lines[1];
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\$PSRFTXT,Version:2\.3\.2\.01\.07-[0-9A-F]{8}\*[0-9A-F]{2}\r\n)")))
        << line;
    EXPECT_TRUE(isValidNmeaLine(line));
    EXPECT_TRUE(isVersionLine(line));
    // "$PSRFTXT," is 9 characters long, so index 9 is the 'V' of "Version".
    EXPECT_EQ(line[9], 'V');
    EXPECT_EQ(versionTextOf(line), "2.3.2.01.07");
    EXPECT_EQ(buildOf(line), "00000000");  // CRC-32 of the empty flash
    EXPECT_EQ(line, model.versionLine());
    EXPECT_EQ(model.reportedVersion(), "2.3.2.01.07");
}

TEST(NmeaOutput, SentencesComeAtTheirPeriods) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    std::map<std::string, int> count;
    // 19,990 ms covers seconds 0 to 19 since power-up, twenty in all. PSRFTXT counts both the 5
    // announcements and the 5 version lines.
    for (const auto& line : linesOf(host.runFor(19'990))) ++count[addressOf(line)];
    // Seconds 0..19 since power-up.
    const std::map<std::string, int> expected = {
        {"PSRFTXT", 10}, {"GPGGA", 20}, {"GPGSA", 4}, {"GPGSV", 8}, {"GPRMC", 0}, {"GPGLL", 0}, {"GPVTG", 0},
    };
    for (const auto& [address, n] : expected) EXPECT_EQ(count[address], n) << address;
}

// Over 20 s there must be five version lines, each right after an announcement. With realBanner,
// the model instead prints a real receiver's version text and no announcement.
TEST(NmeaOutput, EachVersionLineComesRightAfterTheAnnouncementUnlessItPosesAsARealReceiver) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    const auto lines = linesOf(host.runFor(19'990));
    size_t versions = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isVersionLine(lines[i])) continue;
        ++versions;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(lines[i - 1], Announcement) << "before " << lines[i];
    }
    EXPECT_EQ(versions, 5u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Announcement), 5);

    // The knob: a real receiver's version line as one printed it, and no announcement.
    sim::Options options;
    options.faults.realBanner = true;
    sim::ReceiverModel real(options);
    VirtualHost realHost(real);
    const auto realLines = linesOf(realHost.runFor(19'990));
    EXPECT_EQ(std::count(realLines.begin(), realLines.end(), Announcement), 0);
    std::vector<std::string> realVersions;
    for (const auto& line : realLines)
        if (isVersionLine(line)) realVersions.push_back(line);
    ASSERT_EQ(realVersions.size(), 5u);
    // rfind with position 0 matches only at the start, so this checks a prefix; the checksum after
    // '*' is left to isValidNmeaLine.
    EXPECT_EQ(realVersions[0].rfind("$PSRFTXT,Version:GSW3.2.2_3.1.00.12-SDK003P1.01a*", 0), 0u) << realVersions[0];
    EXPECT_TRUE(isValidNmeaLine(realVersions[0]));
}

TEST(NmeaOutput, RmcRateSentenceAddsRmcEverySecond) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    // The rate sentence is sent at 2.5 s. The next 10 s then hold ten RMC and ten GGA sentences,
    // one of each per second.
    host.runFor(2500);
    host.write(RmcRateSentence);
    std::map<std::string, int> count;
    for (const auto& line : linesOf(host.runFor(10'000))) ++count[addressOf(line)];
    EXPECT_EQ(count["GPRMC"], 10);
    EXPECT_EQ(count["GPGGA"], 10);
    EXPECT_EQ(model.nmeaPeriods().rmc, 1);
}

TEST(NmeaOutput, EveryLineHasARightChecksumAndOnlyTheVersionLineLooksLikeOne) {
    sim::Options options;
    sim::ReceiverModel model(options);
    VirtualHost host(model);
    // The third field 0 asks for periodic output, and the fourth, 1, sets its rate. Over 30 s each
    // sentence enabled here must appear at least 29 times, allowing for the second in which it
    // started.
    host.write(sim::nmea::frame("PSRF103,1,0,1,1"));  // GLL
    host.write(sim::nmea::frame("PSRF103,5,0,1,1"));  // VTG
    host.write(sim::nmea::frame("PSRF103,8,0,1,1"));  // ZDA
    host.write(RmcRateSentence);
    const auto lines = linesOf(host.runFor(30'000));
    ASSERT_GT(lines.size(), 150u);
    std::map<std::string, int> count;
    for (const auto& line : lines) {
        EXPECT_TRUE(isValidNmeaLine(line)) << line;
        // Only PSRFTXT lines other than the announcement may look like a version line.
        EXPECT_EQ(isVersionLine(line), addressOf(line) == "PSRFTXT" && line != Announcement) << line;
        ++count[addressOf(line)];
    }
    for (const char* address : {"GPGLL", "GPVTG", "GPZDA", "GPRMC"}) EXPECT_GE(count[address], 29) << address;
}

TEST(NmeaOutput, QueryModeSendsOneSentenceAtOnce) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    host.runFor(1500);
    // A third field of 1 is a query: one RMC goes out at once, even with no time passing, and its
    // periodic rate stays 0.
    host.write(sim::nmea::frame("PSRF103,4,1,0,1"));  // RMC once
    const auto lines = linesOf(host.runFor(0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(addressOf(lines[0]), "GPRMC");
    EXPECT_EQ(model.nmeaPeriods().rmc, 0);
}

TEST(NmeaOutput, AVersionLineArrivesWithinTenSecondsOfAnyOpening) {
    // The opening times are spread across the output cycle. The version line must follow within
    // 4.1 s of opening, well inside the 10 s that readLineUntil allows.
    for (uint64_t openAt : {100u, 3'900u, 4'001u, 4'500u, 7'999u, 17'300u, 123'456u}) {
        SCOPED_TRACE(openAt);
        sim::ReceiverModel model(sim::Options{});
        VirtualHost host(model);
        host.setPortOpen(false);
        host.wait(openAt);
        host.setPortOpen(true);
        const uint64_t opened = host.now();
        const std::string line = host.readLineUntil(10'000, [](const std::string& l) { return isVersionLine(l); });
        ASSERT_FALSE(line.empty());
        EXPECT_TRUE(isValidNmeaLine(line));
        EXPECT_LE(host.now() - opened, 4'100u);
    }
}

// Output sent while the port is closed is dropped and counted in bytesLost. In the 600 ms after
// opening at 2.5 s, only the GGA of second 3 arrives.
TEST(NmeaOutput, WhatIsSentWhileThePortIsClosedIsLost) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    host.setPortOpen(false);
    host.wait(2'500);
    host.setPortOpen(true);
    const auto lines = linesOf(host.runFor(600));
    ASSERT_EQ(lines.size(), 1u);  // only second 3's GGA
    EXPECT_EQ(lines[0].substr(0, 17), "$GPGGA,120003.000");
    EXPECT_GT(model.bytesLost(), 0u);
}
