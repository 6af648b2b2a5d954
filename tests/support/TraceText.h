// SPDX-License-Identifier: GPL-2.0-or-later
// Reads a byte trace (platform/TraceLines.h) back: the bytes of each direction in order, each
// with the rate its line names, and the notes. For tests that lay two traces side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct TracedByte {
    uint32_t baud;
    uint8_t value;
    bool operator==(const TracedByte&) const = default;
};

struct TraceText {
    std::vector<TracedByte> toReceiver;  // H>R
    std::vector<TracedByte> toHost;      // R>H
    std::vector<std::string> notes;      // the text after "--- "
    int badLines = 0;                    // lines of neither form
};

TraceText ReadTrace(const std::string& text);

}  // namespace testing_support
