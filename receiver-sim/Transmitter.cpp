// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/Transmitter.h"

#include <algorithm>

namespace sim {

void Transmitter::send(const uint8_t* data, size_t count, uint32_t baud, uint64_t nowNs) {
    // Whole bits at the rate, counted from the start of the run, so 10 bits at 115200 do not
    // lose their fraction of a nanosecond byte after byte.
    uint64_t start = pacing_ ? std::max(nowNs, wireFreeNs_) : nowNs;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t arrival = pacing_ && baud ? start + (i + 1) * 10'000'000'000ull / baud : start;
        queue_.push_back(Byte{arrival, baud, data[i]});
    }
    if (pacing_ && count > 0) wireFreeNs_ = queue_.back().arrivalNs;
}

std::vector<Transmitter::Run> Transmitter::takeArrived(uint64_t nowNs) {
    std::vector<Run> runs;
    while (!queue_.empty() && queue_.front().arrivalNs <= nowNs) {
        const Byte& b = queue_.front();
        if (runs.empty() || runs.back().baud != b.baud || runs.back().arrivalNs / 1'000'000 != b.arrivalNs / 1'000'000)
            runs.push_back(Run{b.baud, b.arrivalNs, {}});
        runs.back().bytes.push_back(b.value);
        queue_.pop_front();
    }
    return runs;
}

std::optional<Transmitter::Byte> Transmitter::takeOne(uint64_t nowNs) {
    if (queue_.empty() || queue_.front().arrivalNs > nowNs) return std::nullopt;
    const Byte b = queue_.front();
    queue_.pop_front();
    return b;
}

std::optional<uint64_t> Transmitter::nextArrivalNs() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().arrivalNs;
}

}  // namespace sim
