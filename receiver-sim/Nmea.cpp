// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/Nmea.h"

#include <charconv>
#include <cstdio>

namespace sim::nmea {

namespace {

// The byte of two hex digits at text; -1 when they are not two hex digits.
int hexByte(const char* text) {
    unsigned value = 0;
    // Reads exactly the two characters; lower-case digits are accepted too, and "1A" gives 26.
    const auto [end, ec] = std::from_chars(text, text + 2, value, 16);
    return ec == std::errc() && end == text + 2 ? static_cast<int>(value) : -1;
}

}  // namespace

uint8_t checksum(std::string_view body) {
    uint8_t x = 0;
    // An empty body gives 0.
    for (char c : body) x ^= static_cast<uint8_t>(c);
    return x;
}

std::string frame(std::string_view body) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", static_cast<unsigned>(checksum(body)));
    std::string text = "$";
    text += body;
    text += tail;
    return text;
}

std::optional<Sentence> parse(std::string_view line) {
    // "$*hh" is the shortest line that can pass.
    if (line.size() < 4 || line[0] != '$') return std::nullopt;
    const size_t star = line.rfind('*');
    // The last "*" must be followed by exactly two characters.
    if (star == std::string_view::npos || star + 3 != line.size()) return std::nullopt;
    const int sum = hexByte(line.data() + star + 1);
    if (sum < 0) return std::nullopt;
    // The body lies between "$" and "*", both excluded.
    const std::string_view body = line.substr(1, star - 1);
    if (checksum(body) != sum) return std::nullopt;
    Sentence sentence;
    size_t start = 0;
    bool first = true;
    for (;;) {
        const size_t comma = body.find(',', start);
        // Splitting keeps empty fields: body "A,,B" gives address "A" and fields "" and "B", and a
        // trailing comma adds a final empty field.
        const std::string_view field = body.substr(start, comma == std::string_view::npos ? body.npos : comma - start);
        if (first) {
            sentence.address = std::string(field);
            first = false;
        } else {
            sentence.fields.emplace_back(field);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return sentence;
}

bool isVersionLineByToolRules(std::string_view line) {
    if (line.empty() || line[0] != '$') return false;
    if (line.size() > 1 && line[1] == 'M') return true;
    // Only positions are checked: in "$PSRFTXT,Version:..." index 9 is the "V" of Version.
    return line.size() > 9 && line[9] == 'V';
}

}  // namespace sim::nmea
