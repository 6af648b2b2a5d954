// SPDX-License-Identifier: GPL-2.0-or-later
// The trace as text lines for people, in the format of platform/TraceLines.h (shared with the
// programs' own trace). Lines come in time order of the recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TraceLines.h"
#include "receiver-sim/Trace.h"

namespace sim {

class TraceFormatter {
public:
    static constexpr size_t BytesPerLine = platform::tracelines::BytesPerLine;
    static constexpr uint64_t GapMs = platform::tracelines::GapMs;

    // The lines completed since the last call. The newest line, which may still grow, is held
    // back until it is complete, or more than GapMs passed since its last byte by nowMs, or final is set.
    std::vector<std::string> take(const Trace& trace, uint64_t nowMs, bool final);

    // Drops from the trace what take() has already turned into lines, so a long run keeps only
    // what is still to be written.
    void release(Trace& trace);

    static std::vector<std::string> formatAll(const Trace& trace);
    static std::string bytesLine(uint64_t timeMs, bool fromHost, uint32_t baud, const uint8_t* data, size_t count);
    static std::string noteLine(uint64_t timeMs, const std::string& text);

private:
    size_t entry_ = 0;   // cursor: next byte to print is entry_/offset_
    size_t offset_ = 0;
    size_t total_ = 0;   // bytes printed so far, all entries
    size_t note_ = 0;    // next note to print
};

}  // namespace sim
