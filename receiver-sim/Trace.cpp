// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/Trace.h"

#include <algorithm>

namespace sim {

// Bytes that keep the direction and rate of the last entry extend it; a change of either starts a
// new entry with its own mark list, so marks_ always has one list per entry. An empty call returns
// before anything is created.
void Trace::record(bool fromHost, uint32_t baud, const uint8_t* data, size_t count, uint64_t timeMs) {
    if (count == 0) return;
    if (entries_.empty() || entries_.back().fromHost != fromHost || entries_.back().baud != baud) {
        entries_.push_back(TraceEntry{timeMs, fromHost, baud, {}});
        marks_.emplace_back();
    }
    TraceEntry& entry = entries_.back();
    std::vector<Mark>& marks = marks_.back();
    // A mark is added only when the time changes. Example: 3 bytes at 100 ms, 2 at 100 ms, then 1
    // at 105 ms give the marks {0,100} and {5,105}.
    if (marks.empty() || marks.back().timeMs != timeMs) marks.push_back(Mark{entry.bytes.size(), timeMs});
    entry.bytes.insert(entry.bytes.end(), data, data + count);
    totalBytes_ += count;
}

void Trace::note(uint64_t timeMs, std::string text) {
    // totalBytes_ never shrinks when bytes are dropped, so the count stored here stays comparable
    // with TraceFormatter's running total_.
    notes_.push_back(TraceNote{timeMs, totalBytes_, std::move(text)});
}

void Trace::dropBefore(size_t entry, size_t offset, size_t note) {
    // The clamp lets clear() pass entries_.size() and drop every entry.
    entry = std::min(entry, entries_.size());
    if (entry < entries_.size() && offset > 0) {
        // The cut entry starts at its first kept byte, with that byte's time.
        const uint64_t start = byteTime(entry, offset);
        std::vector<Mark>& marks = marks_[entry];
        // Marks at or before the cut are replaced by one mark at 0 with the first kept byte's
        // time; later marks shift down. With the marks above and offset 3, the result is
        // {0,100},{2,105}.
        std::vector<Mark> kept{Mark{0, start}};
        for (const Mark& m : marks)
            if (m.offset > offset) kept.push_back(Mark{m.offset - offset, m.timeMs});
        marks.swap(kept);
        TraceEntry& e = entries_[entry];
        e.bytes.erase(e.bytes.begin(), e.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(offset, e.bytes.size())));
        e.timeMs = start;
    }
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(entry));
    // marks_ is erased in step with entries_ so that index i of each still belongs to the same
    // entry.
    marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(entry));
    notes_.erase(notes_.begin(), notes_.begin() + static_cast<std::ptrdiff_t>(std::min(note, notes_.size())));
}

uint64_t Trace::byteTime(size_t entry, size_t offset) const {
    const std::vector<Mark>& marks = marks_.at(entry);
    // upper_bound finds the first mark beyond offset, and the mark before it is the piece that
    // byte came in. With the marks above, offset 4 gives 100 and offset 5 gives 105.
    auto it = std::upper_bound(marks.begin(), marks.end(), offset,
                               [](size_t value, const Mark& m) { return value < m.offset; });
    if (it == marks.begin()) return entries_[entry].timeMs;
    return std::prev(it)->timeMs;
}

}  // namespace sim
