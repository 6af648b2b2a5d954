// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/Junk.h"

namespace sim {

// Same sequence on every run, from the fixed start state.
uint32_t Junk::random() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

std::string Junk::next() {
    std::string junk;
    const uint32_t count = 1 + random() % 8;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t r = random();
        // About 7 in 10 bytes are 0x80..0xFF, from bits 8..14 of r with the top bit set; the rest
        // are control bytes 0x00..0x1F, with LF and CR turned into 0x00.
        uint8_t b = (r % 10 < 7) ? static_cast<uint8_t>(0x80 | (r >> 8 & 0x7F)) : static_cast<uint8_t>(r >> 8 & 0x1F);
        if (b == '\n' || b == '\r') b = 0x00;
        junk.push_back(static_cast<char>(b));
    }
    return junk;
}

std::string Junk::text(size_t minimum, size_t maximum) {
    // minimum must not exceed maximum; with 5 and 8 the count is 5 plus random() % 4, so 5 to 8.
    const size_t count = minimum + random() % (maximum - minimum + 1);
    std::string text;
    for (size_t i = 0; i < count; ++i) text.push_back("0123456789ABCDEF"[random() % 16]);
    return text;
}

}  // namespace sim
