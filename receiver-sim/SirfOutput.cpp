// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/SirfOutput.h"

#include <cmath>
#include <ctime>

#include "receiver-sim/SirfBinary.h"

namespace sim {

namespace {

constexpr uint8_t Satellites[] = {2, 4, 7, 9, 12, 17, 24, 28};  // as in GSA
constexpr uint8_t Hdop = 5;                                      // 1.0, in fifths
constexpr uint8_t ThreeDimensionalFix = 0x04;                    // mode 1 / nav type: 4 or more satellites
constexpr int64_t SecondsPerWeek = 7 * 86400;

class Payload {
public:
    explicit Payload(uint8_t messageId) { bytes_.push_back(messageId); }
    Payload& u8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Payload& u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
    Payload& u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v)); }
    Payload& s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    std::vector<uint8_t> frame() const { return SirfBinaryParser::frame(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

struct GpsTime {
    uint16_t week;  // the full week number: a client need not guess the 1024-week era
    uint32_t secondsOfWeek;
};

GpsTime gpsTimeOf(int64_t unixSeconds) {
    const int64_t gps = unixSeconds + SirfOutput::LeapSeconds - SirfOutput::GpsEpochUnixSeconds;
    return {static_cast<uint16_t>(gps / SecondsPerWeek), static_cast<uint32_t>(gps % SecondsPerWeek)};
}

int32_t rounded(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

SirfOutput::Ecef SirfOutput::position() {
    constexpr double a = 6378137.0;                // WGS 84 semi-major axis
    constexpr double f = 1.0 / 298.257223563;      // flattening
    constexpr double e2 = f * (2.0 - f);
    constexpr double degrees = 3.14159265358979323846 / 180.0;
    const double lat = LatitudeDegrees * degrees, lon = LongitudeDegrees * degrees;
    const double h = AltitudeMslMetres + GeoidSeparationMetres;
    const double n = a / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
    return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
            (n * (1.0 - e2) + h) * std::sin(lat)};
}

std::vector<uint8_t> SirfOutput::navigationData(int64_t unixSeconds) {
    const Ecef p = position();
    const GpsTime t = gpsTimeOf(unixSeconds);
    Payload m(0x02);
    m.s32(rounded(p.x)).s32(rounded(p.y)).s32(rounded(p.z));
    m.u16(0).u16(0).u16(0);  // velocity, 1/8 m/s
    m.u8(ThreeDimensionalFix).u8(Hdop).u8(0);
    m.u16(t.week).u32(t.secondsOfWeek * 100);  // time of week in 1/100 s
    m.u8(sizeof Satellites);
    for (size_t channel = 0; channel < 12; ++channel) m.u8(channel < sizeof Satellites ? Satellites[channel] : 0);
    return m.frame();
}

std::vector<uint8_t> SirfOutput::geodeticData(int64_t unixSeconds) {
    const GpsTime t = gpsTimeOf(unixSeconds);
    const std::time_t utc = static_cast<std::time_t>(unixSeconds);
    std::tm civil{};
    gmtime_r(&utc, &civil);
    uint32_t used = 0;
    for (uint8_t prn : Satellites) used |= 1u << (prn - 1);
    Payload m(0x29);
    m.u16(0).u16(ThreeDimensionalFix);  // navigation valid, type
    m.u16(t.week).u32(t.secondsOfWeek * 1000);  // time of week in ms
    m.u16(static_cast<uint16_t>(civil.tm_year + 1900)).u8(static_cast<uint8_t>(civil.tm_mon + 1));
    m.u8(static_cast<uint8_t>(civil.tm_mday)).u8(static_cast<uint8_t>(civil.tm_hour)).u8(static_cast<uint8_t>(civil.tm_min));
    m.u16(static_cast<uint16_t>(civil.tm_sec * 1000));  // seconds in ms
    m.u32(used);
    m.s32(rounded(LatitudeDegrees * 1e7)).s32(rounded(LongitudeDegrees * 1e7));
    m.s32(rounded((AltitudeMslMetres + GeoidSeparationMetres) * 100)).s32(rounded(AltitudeMslMetres * 100));  // cm
    m.u8(21);                                        // map datum: WGS 84
    m.u16(0).u16(0).u16(0).u16(0).u16(0);            // speed, course, magnetic variation, climb, turn rate
    m.u32(500).u32(800).u32(0).u16(0);               // expected errors: horizontal, vertical (cm), time, speed
    m.s32(0).u32(0).s32(0).u32(0);                   // clock bias, its error, drift, its error
    m.u32(0).u16(0).u16(0);                          // distance, its error, heading error
    m.u8(sizeof Satellites).u8(Hdop).u8(0);
    return m.frame();
}

std::vector<uint8_t> SirfOutput::softwareVersion(const std::string& version) {
    Payload m(0x06);
    for (char c : version) m.u8(static_cast<uint8_t>(c));
    // Zero-terminated, and at least 20 characters long: clients skip a shorter reply.
    for (size_t i = version.size(); i < 21; ++i) m.u8(0);
    return m.frame();
}

std::vector<uint8_t> SirfOutput::acknowledgement(uint8_t messageId) { return Payload(0x0B).u8(messageId).frame(); }

std::vector<uint8_t> SirfOutput::refusal(uint8_t messageId) { return Payload(0x0C).u8(messageId).frame(); }

}  // namespace sim
