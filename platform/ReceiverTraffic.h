// SPDX-License-Identifier: GPL-2.0-or-later
// Tells a GPS receiver's output from other bytes on a line: an NMEA sentence or a SiRF binary
// frame whose checksum is right. Bytes at the wrong rate, a modem's or a board's text do not
// pass: NMEA needs "$", an address of 2 to 8 upper-case letters or digits, printable text, "*"
// and two hex digits equal to the XOR of the text; SiRF binary needs A0 A2, a length, that many
// payload bytes, a 15-bit sum of them, and B0 B3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The rates a receiver left by another program may speak at, listened to in this order: its
// NMEA's 4800 first.
inline constexpr uint32_t ReceiverRates[] = {4800, 9600, 19200, 38400, 57600, 115200};

// Whether recent, the bytes last heard in order, ends with a whole SiRF binary frame (a payload
// of 1 to 1023 bytes) whose checksum is right.
bool sirfFrameEnds(const std::vector<uint8_t>& recent);

class ReceiverTraffic {
public:
    enum class Kind { None, Nmea, SirfBinary };

    // Feeds bytes in the order they came; the first kind recognised since construction, or None.
    Kind push(const uint8_t* data, size_t count);
    Kind found() const { return found_; }

private:
    Kind afterByte();

    std::vector<uint8_t> recent_;  // the last bytes, enough for the longest frame
    Kind found_ = Kind::None;
};

}  // namespace platform
