// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/TraceLines.h"

#include <cstdio>

namespace platform::tracelines {

namespace {

// Seconds are right-aligned in six places, then three-digit milliseconds follow, so 4210 ms gives
// "     4.210".
std::string timeText(uint64_t timeMs) {
    char text[32];
    std::snprintf(text, sizeof text, "%6llu.%03llu", static_cast<unsigned long long>(timeMs / 1000),
                  static_cast<unsigned long long>(timeMs % 1000));
    return text;
}

}  // namespace

std::string bytesLine(uint64_t timeMs, bool fromHost, uint32_t baud, const uint8_t* data, size_t count) {
    std::string hex;
    std::string ascii;
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        if (i) hex.push_back(' ');
        // The high nibble and then the low nibble index the digit table, so 0x2C becomes "2C".
        hex.push_back(digits[data[i] >> 4]);
        hex.push_back(digits[data[i] & 0x0F]);
        ascii.push_back(data[i] >= 0x20 && data[i] <= 0x7E ? static_cast<char>(data[i]) : '.');
    }
    char head[48];
    std::snprintf(head, sizeof head, " %s %6u  ", fromHost ? "H>R" : "R>H", static_cast<unsigned>(baud));
    std::string line = timeText(timeMs) + head + hex;
    // Pads the hex column to 47 characters (16 pairs and 15 spaces), so a short line's ASCII
    // column lines up with a full one's; for example, 3 bytes give "AA BB CC" (8 characters) and
    // 39 spaces.
    if (hex.size() < BytesPerLine * 3 - 1) line.append(BytesPerLine * 3 - 1 - hex.size(), ' ');
    line += "  ";
    line += ascii;
    return line;
}

std::string noteLine(uint64_t timeMs, const std::string& text) { return timeText(timeMs) + " --- " + text; }

}  // namespace platform::tracelines
