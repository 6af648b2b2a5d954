// SPDX-License-Identifier: GPL-2.0-or-later
// Turns a stream of bytes and notes into the byte trace's lines (platform/TraceLines.h) as they
// come: a byte line is given out once it is complete, and the newest one, which may still grow,
// when flushIdle finds it idle for more than GapMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TraceLineBuilder {
public:
    // Lines that the bytes completed. The bytes themselves start a new line at a change of
    // direction or rate, after 16 bytes, after an LF, and after GapMs from the line's first byte.
    std::vector<std::string> bytes(uint64_t timeMs, bool fromHost, uint32_t baud, const uint8_t* data, size_t count);
    // The pending byte line, if any, then the note's line.
    std::vector<std::string> note(uint64_t timeMs, const std::string& text);
    // The pending byte line when its last byte moved more than GapMs before nowMs, or always
    // when final is set.
    std::vector<std::string> flushIdle(uint64_t nowMs, bool final);
    // When the pending line is due to go out by flushIdle; false when none is pending.
    bool pendingDue(uint64_t& dueMs) const;

private:
    void closeLine(std::vector<std::string>& lines);

    std::vector<uint8_t> pending_;
    bool fromHost_ = false;
    uint32_t baud_ = 0;
    uint64_t firstMs_ = 0;
    uint64_t lastMs_ = 0;
};

}  // namespace platform
