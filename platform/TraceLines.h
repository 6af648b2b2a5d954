// SPDX-License-Identifier: GPL-2.0-or-later
// The byte trace's line format, one for the simulated receiver's trace and the programs' own, so
// that the two can be laid side by side. Exactly:
//   bytes: "%6u.%03u %s %6u  %-47s  %s"  seconds.milliseconds of the line's first byte,
//          "H>R" (host to receiver) or "R>H" (receiver to host), the rate on the host's side,
//          up to 16 bytes as upper-case hex pairs separated by single spaces (padded to 47
//          characters), then the same bytes as ASCII with '.' for bytes outside 0x20..0x7E
//   notes: "%6u.%03u --- %s"
// e.g. "     4.000 R>H   4800  24 50 53 52 46 54 58 54 2C 56 65 72 73 69 6F 6E  $PSRFTXT,Version"
//      "     4.210 --- receiver rate 4800 -> 38400, mode SiRF binary"
// A byte line ends after 16 bytes, after an LF, before a note, and before a byte that moved more
// than 100 ms after the line's first byte. No dependencies: the simulator links it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::tracelines {

constexpr size_t BytesPerLine = 16;
constexpr uint64_t GapMs = 100;

// count is at most BytesPerLine.
std::string bytesLine(uint64_t timeMs, bool fromHost, uint32_t baud, const uint8_t* data, size_t count);
std::string noteLine(uint64_t timeMs, const std::string& text);

}  // namespace platform::tracelines
