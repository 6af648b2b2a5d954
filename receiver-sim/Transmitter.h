// SPDX-License-Identifier: GPL-2.0-or-later
// One direction of the line: bytes on their way, each with the rate it was sent at and the time
// it arrives. With pacing a byte takes 10 bits at its rate and starts when the previous one has
// arrived, never before it was sent (115200 baud: 86.8 us); without, it arrives as it is sent.
// Times are nanoseconds on the model's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace sim {

class Transmitter {
public:
    struct Byte {
        uint64_t arrivalNs;
        uint32_t baud;
        uint8_t value;
    };
    struct Run {
        uint32_t baud;
        uint64_t arrivalNs;  // of the run's first byte
        std::vector<uint8_t> bytes;
    };

    explicit Transmitter(bool pacing) : pacing_(pacing) {}

    void send(const uint8_t* data, size_t count, uint32_t baud, uint64_t nowNs);
    // The bytes that have arrived by nowNs, in order, in runs of one rate and one millisecond.
    std::vector<Run> takeArrived(uint64_t nowNs);
    // The next byte if it has arrived by nowNs.
    std::optional<Byte> takeOne(uint64_t nowNs);
    std::optional<uint64_t> nextArrivalNs() const;
    // Arrival of the first byte from which pred holds, if any is on the way.
    template <typename Pred>
    std::optional<uint64_t> firstArrivalWhere(Pred pred) const {
        for (const Byte& b : queue_)
            if (pred(b.value)) return b.arrivalNs;
        return std::nullopt;
    }
    size_t inFlight() const { return queue_.size(); }

    static uint64_t byteNanoseconds(uint32_t baud) { return baud ? 10'000'000'000ull / baud : 0; }

private:
    bool pacing_;
    std::deque<Byte> queue_;
    uint64_t wireFreeNs_ = 0;  // when the last byte queued has arrived
};

}  // namespace sim
