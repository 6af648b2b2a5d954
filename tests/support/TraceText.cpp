// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/TraceText.h"

#include <cstdlib>
#include <sstream>

namespace testing_support {

TraceText ReadTrace(const std::string& text) {
    TraceText trace;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string time, what;
        // A line needs at least a time and a kind; shorter ones count as bad.
        if (!(fields >> time >> what)) {
            ++trace.badLines;
            continue;
        }
        if (what == "---") {
            // The note is everything after the first "--- ", with its inner spaces kept.
            const size_t at = line.find("--- ");
            trace.notes.push_back(line.substr(at + 4));
            continue;
        }
        uint32_t baud = 0;
        if ((what != "H>R" && what != "R>H") || !(fields >> baud)) {
            ++trace.badLines;
            continue;
        }
        // The hex pairs stand in a column of 47 characters two places after the rate.
        const auto afterRate = static_cast<size_t>(fields.tellg());
        // 47 characters hold 16 hex pairs with one space between them (16 × 3 − 1), so one line
        // carries at most 16 bytes.
        const std::string hex = line.substr(afterRate + 2, 47);
        auto& bytes = what == "H>R" ? trace.toReceiver : trace.toHost;
        // A space where a pair should start ends the line's bytes early; each byte keeps its
        // line's rate.
        for (size_t at = 0; at + 1 < hex.size() && hex[at] != ' '; at += 3)
            bytes.push_back({baud, static_cast<uint8_t>(std::strtoul(hex.substr(at, 2).c_str(), nullptr, 16))});
    }
    return trace;
}

}  // namespace testing_support
