// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/SirfBinary.h"

namespace sim {

// Sums in 32 bits and keeps the low 15: 129 bytes of 0xFF sum to 0x807F, giving 0x007F.
uint16_t SirfBinaryParser::checksum(const uint8_t* payload, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += payload[i];
    return static_cast<uint16_t>(sum & 0x7FFFu);
}

// Adds eight bytes around the payload: two start bytes, two length bytes, two checksum bytes and
// two end bytes.
std::vector<uint8_t> SirfBinaryParser::frame(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f;
    f.reserve(payload.size() + 8);
    f.push_back(0xA0);
    f.push_back(0xA2);
    // The high length byte keeps 7 bits, matching the 15-bit length field.
    f.push_back(static_cast<uint8_t>(payload.size() >> 8 & 0x7F));
    f.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    for (uint8_t b : payload) f.push_back(b);
    const uint16_t sum = checksum(payload.data(), payload.size());
    f.push_back(static_cast<uint8_t>(sum >> 8));
    f.push_back(static_cast<uint8_t>(sum & 0xFF));
    f.push_back(0xB0);
    f.push_back(0xB3);
    return f;
}

std::optional<std::vector<uint8_t>> SirfBinaryParser::push(uint8_t byte) {
    buffer_.push_back(byte);
    return scan();
}

void SirfBinaryParser::reset() { buffer_.clear(); }

// Each pass returns a payload, waits for more bytes, or drops at least one byte, so the loop
// always ends.
std::optional<std::vector<uint8_t>> SirfBinaryParser::scan() {
    for (;;) {
        if (buffer_.empty()) return std::nullopt;
        size_t drop = 0;
        if (buffer_[0] != 0xA0) {
            drop = 1;
        } else if (buffer_.size() >= 2 && buffer_[1] != 0xA2) {
            drop = 1;
        } else if (buffer_.size() < 4) {
            return std::nullopt;
        } else {
            const size_t length = static_cast<size_t>(buffer_[2]) << 8 | buffer_[3];
            // A length of zero or above MaxPayload is treated as a false start.
            if (length == 0 || length > MaxPayload) {
                drop = 1;
            } else if (buffer_.size() < length + 8) {
                return std::nullopt;
            } else {
                const uint8_t* payload = buffer_.data() + 4;
                const uint16_t sum = static_cast<uint16_t>(payload[length] << 8 | payload[length + 1]);
                if (sum == checksum(payload, length) && payload[length + 2] == 0xB0 && payload[length + 3] == 0xB3) {
                    std::vector<uint8_t> result(payload, payload + length);
                    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length + 8));
                    return result;
                }
                // Only a complete frame with a bad checksum or end bytes counts as rejected; other
                // dropped bytes do not.
                ++rejected_;
                drop = 1;
            }
        }
        // Resynchronise: drop up to the next possible start byte.
        size_t next = drop;
        while (next < buffer_.size() && buffer_[next] != 0xA0) ++next;
        // Skipping to the next A0 lets an A0 inside a bad frame start a new attempt; frames found
        // this way after the first come from next().
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(next));
    }
}

}  // namespace sim
