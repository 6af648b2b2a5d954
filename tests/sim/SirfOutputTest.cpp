// SPDX-License-Identifier: GPL-2.0-or-later
// SiRF binary as a SiRF client reads it: the navigation data decode to the position and time of
// the NMEA output, the version poll is answered with the version line's version, and each
// message is acknowledged or refused, also in a session gpsd had with it (a captured fixture).
// Also the start in NMEA at another rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "SimTestSupport.h"
#include "receiver-sim/Nmea.h"
#include "receiver-sim/SirfBinary.h"
#include "tests/support/CapturedSession.h"

using namespace simtest;

namespace {

// Starts the model already in SiRF binary at the given rate instead of its power-up NMEA.
sim::Options binaryAt(uint32_t baud) {
    sim::Options options;
    options.startState = static_cast<uint32_t>(sim::Mode::SirfBinary);
    options.startBinaryBaud = baud;
    return options;
}

// Each call uses a fresh parser fed byte by byte. Only complete frames yield a payload, so a frame
// cut off at the end of the bytes is not returned.
std::vector<Bytes> payloadsIn(const std::string& bytes) {
    sim::SirfBinaryParser parser;
    std::vector<Bytes> payloads;
    for (char c : bytes)
        if (auto payload = parser.push(static_cast<uint8_t>(c))) payloads.push_back(*payload);
    return payloads;
}

// Reads a big-endian signed 32-bit value; the int32_t cast gives the sign, so FF FF FF FE yields
// -2.
int64_t s32(const Bytes& p, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
                                static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3]);
}
// Reads a big-endian unsigned 16-bit value: 01 02 yields 258.
unsigned u16(const Bytes& p, size_t at) { return static_cast<unsigned>(p[at]) << 8 | p[at + 1]; }

// WGS 84 earth-centred coordinates to latitude, longitude (degrees) and height above the ellipsoid.
struct Geodetic {
    double lat, lon, height;
};
// Latitude starts from the estimate atan2(z, p(1 - e2)) and is refined ten times using the
// prime-vertical radius n and the height; longitude needs no iteration. a and f are the WGS 84
// semi-major axis and flattening, and e2 is the squared eccentricity.
Geodetic geodeticOf(double x, double y, double z) {
    const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2 - f), deg = 180.0 / M_PI;
    const double p = std::hypot(x, y);
    double lat = std::atan2(z, p * (1 - e2)), height = 0;
    for (int i = 0; i < 10; ++i) {
        const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
        height = p / std::cos(lat) - n;
        lat = std::atan2(z, p * (1 - e2 * n / (n + height)));
    }
    return {lat * deg, std::atan2(y, x) * deg, height};
}

// "4807.0380","N" -> 48.1173
double degreesOf(const std::string& field, const std::string& hemisphere) {
    const double value = std::stod(field);
    // floor(value / 100) gives the whole degrees and the remainder mod 100 gives the minutes. Only
    // S and W make the result negative; any other hemisphere text leaves it positive.
    const double degrees = std::floor(value / 100) + std::fmod(value, 100) / 60;
    return hemisphere == "S" || hemisphere == "W" ? -degrees : degrees;
}

// UTC "hhmmss" and "ddmmyy" of a time in seconds since 1970.
std::string clockText(int64_t unixSeconds) {
    // Example: 0 gives 000000.000 010170. The first 10 characters match an NMEA time field, and
    // those from index 11 match the RMC date.
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d.000 %02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_mday,
                  tm.tm_mon + 1, tm.tm_year % 100);
    return text;
}

// The NMEA output of the same seconds after power-up, RMC and ZDA switched on.
std::vector<sim::nmea::Sentence> nmeaSentences(uint64_t ms) {
    // A separate model with default options, powered up at time 0 like the binary one. The test
    // relies on both models producing the same fixes at the same virtual times.
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    host.write(sim::nmea::frame("PSRF103,4,0,1,1"));
    host.write(sim::nmea::frame("PSRF103,8,0,1,1"));
    std::vector<sim::nmea::Sentence> sentences;
    // Each line loses its CR LF before parsing, and lines that do not parse are skipped.
    for (const std::string& line : linesOf(host.runFor(ms)))
        if (auto s = sim::nmea::parse(line.substr(0, line.size() - 2))) sentences.push_back(*s);
    return sentences;
}

// Matches on address and first field, which in the sentences searched is the UTC time. Returns the
// first match, or null.
const sim::nmea::Sentence* find(const std::vector<sim::nmea::Sentence>& sentences, const std::string& address,
                                const std::string& time) {
    for (const auto& s : sentences)
        if (s.address == address && !s.fields.empty() && s.fields[0] == time) return &s;
    return nullptr;
}

}  // namespace

TEST(SirfBinaryOutput, NavigationDataGivePositionAndTimeOfTheNmeaOutput) {
    sim::ReceiverModel model(binaryAt(4800));
    VirtualHost host(model);
    // Both runs cover the same 5500 ms from power-up; the counts at the end expect five of each
    // message in that span.
    const auto payloads = payloadsIn(host.runFor(5500));
    const auto nmea = nmeaSentences(5500);
    int measured = 0, geodetic = 0;
    for (const Bytes& p : payloads) {
        // Message 2 must be 41 bytes. The week at offset 22 and the time of week at 24, in
        // hundredths of a second, are turned into seconds since 1970.
        if (p[0] == 0x02) {
            ASSERT_EQ(p.size(), 41u);
            ++measured;
            const unsigned week = u16(p, 22);
            const double towSeconds = static_cast<double>(static_cast<uint32_t>(s32(p, 24))) / 100;
            // A week is 604800 s. For example, week 1 with time of week 10000 (100.00 s) gives
            // 315964800 + 604800 + 100 - 14 = 316569686. The cast drops any fraction of a second.
            const int64_t utc = 315964800 + int64_t{week} * 604800 + static_cast<int64_t>(towSeconds) - 14;
            const std::string when = clockText(utc);
            SCOPED_TRACE(when);
            // Only the hhmmss.000 part is matched against field 0 of GGA and RMC; the date part is
            // checked separately against RMC.
            const auto* gga = find(nmea, "GPGGA", when.substr(0, 10));
            const auto* rmc = find(nmea, "GPRMC", when.substr(0, 10));
            ASSERT_TRUE(gga && rmc) << "no NMEA output at " << when;
            EXPECT_EQ(rmc->fields[8], when.substr(11)) << "date";
            // The signed 32-bit values at offsets 1, 5 and 9 are taken as earth-centred metres.
            // Converted, they must match GGA's latitude and longitude within 2e-5 degree and its
            // height within 1 m.
            const Geodetic g = geodeticOf(static_cast<double>(s32(p, 1)), static_cast<double>(s32(p, 5)),
                                          static_cast<double>(s32(p, 9)));
            EXPECT_NEAR(g.lat, degreesOf(gga->fields[1], gga->fields[2]), 2e-5);
            EXPECT_NEAR(g.lon, degreesOf(gga->fields[3], gga->fields[4]), 2e-5);
            // GGA's altitude is above the geoid; the ellipsoid lies its separation below.
            EXPECT_NEAR(g.height, std::stod(gga->fields[8]) + std::stod(gga->fields[10]), 1.0);
            EXPECT_EQ(p[19] & 0x07, 4) << "a 3D fix";
            EXPECT_EQ(p[28], std::stoi(gga->fields[6])) << "satellites";
        } else if (p[0] == 0x29) {
            ASSERT_EQ(p.size(), 91u);
            ++geodetic;
            char when[32];
            std::snprintf(when, sizeof when, "%02u%02u%02u.000 %02u%02u%02u", p[15], p[16], u16(p, 17) / 1000, p[14],
                          p[13], u16(p, 11) % 100);
            SCOPED_TRACE(when);
            const auto* gga = find(nmea, "GPGGA", std::string(when).substr(0, 10));
            const auto* zda = find(nmea, "GPZDA", std::string(when).substr(0, 10));
            ASSERT_TRUE(gga && zda) << "no NMEA output at " << when;
            EXPECT_EQ(u16(p, 11), std::stoul(zda->fields[3])) << "year";
            EXPECT_EQ(u16(p, 5), u16(payloads.front(), 22)) << "the same week as message 2";
            // Latitude and longitude are in units of 1e-7 degree. The altitudes at 35 and 31 are
            // in centimetres, so GGA's metres are scaled and rounded with lround before comparing.
            EXPECT_NEAR(static_cast<double>(s32(p, 23)) * 1e-7, degreesOf(gga->fields[1], gga->fields[2]), 1e-7);
            EXPECT_NEAR(static_cast<double>(s32(p, 27)) * 1e-7, degreesOf(gga->fields[3], gga->fields[4]), 1e-7);
            EXPECT_EQ(s32(p, 35), std::lround(std::stod(gga->fields[8]) * 100)) << "altitude above the geoid, cm";
            EXPECT_EQ(s32(p, 31), std::lround((std::stod(gga->fields[8]) + std::stod(gga->fields[10])) * 100));
        }
    }
    EXPECT_EQ(measured, 5);
    EXPECT_EQ(geodetic, 5);
}

TEST(SirfBinaryOutput, EachMessageIsAnsweredAtItsRate) {
    // The expected reply is the id 0x06, the version text, then a NUL.
    const Bytes knownVersion = bytesOf("2.3.2.01.07-00000000");
    Bytes versionReply = {0x06};
    versionReply.insert(versionReply.end(), knownVersion.begin(), knownVersion.end());
    versionReply.push_back(0);
    // Dropping the 4-byte head and the 4-byte tail leaves the bare payload, which frame() wraps
    // again when the case is sent.
    const Bytes switchToNmea(SwitchToNmeaFrame.begin() + 4, SwitchToNmeaFrame.end() - 4);
    Bytes switchToNmeaAt12345 = switchToNmea;
    // 0x3039 is 12345, a rate the model does not know, so the case expects a refusal and no mode
    // change.
    switchToNmeaAt12345[22] = 0x30;
    switchToNmeaAt12345[23] = 0x39;
    // Each case lists the replies other than navigation data, then the mode and rate the model
    // must be in afterwards. An acknowledgement is 0x0B and a refusal 0x0C, each followed by the
    // id of the message answered.
    const struct {
        const char* legend;
        Bytes payload;
        std::vector<Bytes> replies;  // besides the navigation data
        sim::Mode mode;
        uint32_t baud;
    } cases[] = {
        {"poll of the software version", {0x84, 0x00}, {{0x0B, 0x84}, versionReply}, sim::Mode::SirfBinary, 38400},
        {"new binary rate 57600, 8N1", {0x86, 0x00, 0x00, 0xE1, 0x00, 8, 1, 0, 0}, {{0x0B, 0x86}}, sim::Mode::SirfBinary, 57600},
        {"new binary rate not a rate", {0x86, 0x00, 0x00, 0x30, 0x39, 8, 1, 0, 0}, {{0x0C, 0x86}}, sim::Mode::SirfBinary, 38400},
        {"a message it does not take (rate of message 52)", {0xA6, 0x00, 0x34, 0x01, 0, 0, 0, 0}, {{0x0C, 0xA6}}, sim::Mode::SirfBinary, 38400},
        {"mode control", {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{0x0C, 0x88}}, sim::Mode::SirfBinary, 38400},
        {"switch to NMEA: it leaves the binary protocol unanswered", switchToNmea, {}, sim::Mode::Nmea, 4800},
        {"switch to NMEA at a rate it does not know", switchToNmeaAt12345, {{0x0C, 0x81}}, sim::Mode::SirfBinary, 38400},
        {"flash update: boot code at once", {0x94}, {}, sim::Mode::BootMode, 38400},
    };
    // A fresh model per case, so a rate or mode change in one case cannot carry over into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        sim::ReceiverModel model(binaryAt(38400));
        VirtualHost host(model);
        host.baud = 38400;
        host.runFor(1500);  // the first second's navigation data are read
        host.write(sim::SirfBinaryParser::frame(c.payload));
        std::vector<Bytes> replies;
        // The replies must arrive within 400 ms of the write; messages 0x02 and 0x29 are left out
        // as the periodic output.
        for (const Bytes& p : payloadsIn(host.runFor(400)))
            if (p[0] != 0x02 && p[0] != 0x29) replies.push_back(p);
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(model.mode(), c.mode);
        EXPECT_EQ(model.receiverBaud(), c.baud);
    }
}

TEST(SirfBinaryOutput, TheVersionReplyFollowsTheFlashAndIsLongEnoughForAClient) {
    sim::Options options = binaryAt(4800);
    options.initialVersion = "1.0";
    sim::ReceiverModel model(options);
    VirtualHost host(model);
    // The poll is written at the host's default 4800, the same rate the model starts at.
    host.write(sim::SirfBinaryParser::frame({0x84, 0x00}));
    Bytes reply;
    for (const Bytes& p : payloadsIn(host.runFor(300)))
        if (p[0] == 0x06) reply = p;
    ASSERT_FALSE(reply.empty());
    // The comparison reads only up to the first NUL. The text is 12 characters, so with id and NUL
    // that is 14 bytes; a size of at least 21 means more bytes follow the text, and the last one
    // must be 0.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data() + 1)), "1.0-00000000");
    EXPECT_GE(reply.size(), 21u) << "clients skip a version of fewer than 20 characters";
    EXPECT_EQ(reply.back(), 0);
}

TEST(StartState, NmeaAtAnotherRateIsReadOnlyAtThatRate) {
    for (uint32_t baud : {9600u, 38400u, 115200u}) {
        SCOPED_TRACE(baud);
        sim::Options options;
        options.startNmeaBaud = baud;
        sim::ReceiverModel model(options);
        VirtualHost host(model);
        host.baud = baud;
        // 2500 ms at the start rate must yield at least three lines: the announcement, the version
        // line and one more.
        const auto lines = linesOf(host.runFor(2500));
        ASSERT_GE(lines.size(), 3u);
        // The announcement first, then the version line it comes with.
        EXPECT_TRUE(isVersionLine(lines[1])) << lines[1];
        for (const std::string& line : lines) EXPECT_TRUE(isValidNmeaLine(line)) << line;
        EXPECT_EQ(model.mode(), sim::Mode::Nmea);
        EXPECT_EQ(model.receiverBaud(), baud);

        // Same options, but this host stays at 4800, where nothing it reads forms a line.
        sim::ReceiverModel again(options);
        VirtualHost at4800(again);
        EXPECT_TRUE(linesOf(at4800.runFor(2500)).empty()) << "garbled at 4800";
        // $PSRF100 at its rate brings it to 4800.
        at4800.baud = baud;
        // The checks follow the write with no time passing, so the model must apply the new rate
        // as it takes in the sentence.
        at4800.write(sim::nmea::frame("PSRF100,1,4800,8,1,0"));
        EXPECT_EQ(again.receiverBaud(), 4800u);
        EXPECT_EQ(again.mode(), sim::Mode::Nmea);
    }
}

TEST(SirfBinaryOutput, AGpsdSessionLeavesItInBinaryAt4800WithEachMessageAnswered) {
    const auto session = testing_support::ReadCapturedSession(GPSD_SESSION_PATH);
    ASSERT_FALSE(session.empty());
    sim::ReceiverModel model(sim::Options{});
    const std::string received = testing_support::ReplayCapturedSession(model, session, 0);
    EXPECT_EQ(model.mode(), sim::Mode::SirfBinary);
    EXPECT_EQ(model.receiverBaud(), 4800u);

    std::string sentAt4800;
    // Only writes made at 4800 count as sent messages; writes at other rates are left out of the
    // comparison.
    for (const auto& write : session)
        if (write.baud == 4800) sentAt4800.append(write.bytes.begin(), write.bytes.end());
    std::vector<uint8_t> sent, answered, versions;
    for (const Bytes& p : payloadsIn(sentAt4800)) sent.push_back(p[0]);
    for (const Bytes& p : payloadsIn(received)) {
        // For 0x0B and 0x0C the second byte is the id answered, so this list must match the sent
        // ids one to one and in order.
        if (p[0] == 0x0B || p[0] == 0x0C) answered.push_back(p[1]);
        // The value pushed is always 0x06 and only the count is used: one version reply per 0x84
        // poll sent.
        if (p[0] == 0x06) versions.push_back(p[0]);
    }
    ASSERT_GE(sent.size(), 10u);
    EXPECT_EQ(answered, sent) << "one acknowledgement or refusal each, in order";
    EXPECT_EQ(versions.size(), static_cast<size_t>(std::count(sent.begin(), sent.end(), 0x84)));
}
