// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/TraceLineBuilder.h"

#include "platform/TraceLines.h"

namespace platform {

void TraceLineBuilder::closeLine(std::vector<std::string>& lines) {
    // Nothing pending writes no line; clearing afterwards lets the next byte set direction, rate
    // and start time afresh.
    if (pending_.empty()) return;
    lines.push_back(tracelines::bytesLine(firstMs_, fromHost_, baud_, pending_.data(), pending_.size()));
    pending_.clear();
}

std::vector<std::string> TraceLineBuilder::bytes(uint64_t timeMs, bool fromHost, uint32_t baud, const uint8_t* data,
                                                 size_t count) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        // A byte whose direction or rate differs, or that comes more than GapMs after the line's
        // first byte, starts a new line: a byte at firstMs_ + GapMs still joins.
        if (!pending_.empty() &&
            (fromHost != fromHost_ || baud != baud_ || timeMs > firstMs_ + tracelines::GapMs))
            closeLine(lines);
        if (pending_.empty()) {
            fromHost_ = fromHost;
            baud_ = baud;
            firstMs_ = timeMs;
        }
        pending_.push_back(data[i]);
        lastMs_ = timeMs;
        // The newline stays at the end of its own line.
        if (pending_.size() == tracelines::BytesPerLine || data[i] == '\n') closeLine(lines);
    }
    return lines;
}

std::vector<std::string> TraceLineBuilder::note(uint64_t timeMs, const std::string& text) {
    std::vector<std::string> lines;
    // Pending bytes are written first, so the note follows them in the trace as it did in time.
    closeLine(lines);
    lines.push_back(tracelines::noteLine(timeMs, text));
    return lines;
}

std::vector<std::string> TraceLineBuilder::flushIdle(uint64_t nowMs, bool final) {
    std::vector<std::string> lines;
    // Idleness counts from the last byte, not the first as in bytes(); final closes the line
    // whatever the time.
    if (final || (!pending_.empty() && nowMs > lastMs_ + tracelines::GapMs)) closeLine(lines);
    return lines;
}

bool TraceLineBuilder::pendingDue(uint64_t& dueMs) const {
    if (pending_.empty()) return false;
    // The first time at which flushIdle's test nowMs > lastMs_ + GapMs holds.
    dueMs = lastMs_ + tracelines::GapMs + 1;
    return true;
}

}  // namespace platform
