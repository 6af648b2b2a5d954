// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/TraceFormatter.h"

#include <limits>

namespace sim {

std::string TraceFormatter::bytesLine(uint64_t timeMs, bool fromHost, uint32_t baud, const uint8_t* data,
                                      size_t count) {
    return platform::tracelines::bytesLine(timeMs, fromHost, baud, data, count);
}

std::string TraceFormatter::noteLine(uint64_t timeMs, const std::string& text) {
    return platform::tracelines::noteLine(timeMs, text);
}

std::vector<std::string> TraceFormatter::take(const Trace& trace, uint64_t nowMs, bool final) {
    std::vector<std::string> lines;
    const auto& entries = trace.entries();
    const auto& notes = trace.notes();
    for (;;) {
        // Each note is printed once the bytes printed so far reach the count it was stamped with,
        // which places it between the right bytes.
        while (note_ < notes.size() && notes[note_].bytesBefore <= total_) {
            lines.push_back(noteLine(notes[note_].timeMs, notes[note_].text));
            ++note_;
        }
        if (entry_ >= entries.size()) break;
        const TraceEntry& e = entries[entry_];
        const bool lastEntry = entry_ + 1 == entries.size();
        if (offset_ >= e.bytes.size()) {
            // At the end of the last entry the cursor stays put, so bytes appended later continue
            // from there.
            if (lastEntry) break;
            ++entry_;
            offset_ = 0;
            continue;
        }
        // noteLimit caps the line so it does not run past the next note. Example: bytesBefore 120
        // and total_ 100 allow at most 20 bytes.
        const size_t noteLimit = note_ < notes.size() ? notes[note_].bytesBefore - total_
                                                      : std::numeric_limits<size_t>::max();
        const uint64_t first = trace.byteTime(entry_, offset_);
        size_t j = offset_;
        bool complete = false;
        while (j < e.bytes.size()) {
            const size_t taken = j - offset_;
            if (taken == BytesPerLine || taken == noteLimit ||
                (taken > 0 && trace.byteTime(entry_, j) > first + GapMs)) {
                complete = true;
                break;
            }
            if (e.bytes[j++] == '\n') {
                complete = true;
                break;
            }
        }
        if (!complete) {
            const size_t taken = j - offset_;
            // When the entry's bytes run out, the line still counts as complete if it hit a limit,
            // if another entry follows, if final is set, or if nowMs is more than GapMs after its
            // last byte. Otherwise nothing is advanced, and a later call rebuilds the line.
            complete = taken == BytesPerLine || taken == noteLimit || !lastEntry || final ||
                       nowMs > trace.byteTime(entry_, j - 1) + GapMs;
        }
        if (!complete) break;
        lines.push_back(bytesLine(first, e.fromHost, e.baud, e.bytes.data() + offset_, j - offset_));
        total_ += j - offset_;
        offset_ = j;
    }
    return lines;
}

void TraceFormatter::release(Trace& trace) {
    trace.dropBefore(entry_, offset_, note_);
    entry_ = 0;
    // The cursor resets because the kept entries and notes move to the front; total_ stays, since
    // the notes' counts include dropped bytes.
    offset_ = 0;
    note_ = 0;
}

std::vector<std::string> TraceFormatter::formatAll(const Trace& trace) {
    TraceFormatter formatter;
    // A fresh formatter with the largest nowMs and final set prints everything and leaves the
    // trace unchanged.
    return formatter.take(trace, std::numeric_limits<uint64_t>::max(), true);
}

}  // namespace sim
