// SPDX-License-Identifier: GPL-2.0-or-later
// What the receiver sends in SiRF binary, as a SiRF client expects it of a real receiver: every
// second measured navigation data (message 2) and geodetic navigation data (message 41) for the
// same fix and time as its NMEA output, the software version (message 6) when polled, and an
// acknowledgement (message 11) or refusal (message 12) of each message it is sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class SirfOutput {
public:
    // The fix of the NMEA output (GGA: 4807.038 N, 01131.000 E, 545.4 m above the geoid, which
    // lies 46.9 m above the ellipsoid; HDOP 1.0; 8 satellites).
    static constexpr double LatitudeDegrees = 48.0 + 7.038 / 60.0;
    static constexpr double LongitudeDegrees = 11.0 + 31.0 / 60.0;
    static constexpr double AltitudeMslMetres = 545.4;
    static constexpr double GeoidSeparationMetres = 46.9;
    static constexpr int64_t LeapSeconds = 14;  // GPS time - UTC in 2006
    static constexpr int64_t GpsEpochUnixSeconds = 315964800;  // 1980-01-06 00:00:00 UTC

    // Frames (A0 A2 ... B0 B3) for UTC unixSeconds.
    static std::vector<uint8_t> navigationData(int64_t unixSeconds);  // message 2
    static std::vector<uint8_t> geodeticData(int64_t unixSeconds);    // message 41
    static std::vector<uint8_t> softwareVersion(const std::string& version);  // message 6
    static std::vector<uint8_t> acknowledgement(uint8_t messageId);  // message 11
    static std::vector<uint8_t> refusal(uint8_t messageId);          // message 12

    // The fix's position in earth-centred, earth-fixed metres (WGS 84).
    struct Ecef {
        double x, y, z;
    };
    static Ecef position();
};

}  // namespace sim
