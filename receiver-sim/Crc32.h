// SPDX-License-Identifier: GPL-2.0-or-later
// CRC-32 (IEEE 802.3, reflected; zlib's crc32): the build number of the firmware.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Crc32 {
public:
    void update(const uint8_t* data, size_t count);
    uint32_t value() const { return static_cast<uint32_t>(crc_); }

    static uint32_t of(const uint8_t* data, size_t count);
    static uint32_t of(const std::vector<uint8_t>& bytes) { return of(bytes.data(), bytes.size()); }
    // 8 upper-case hexadecimal digits.
    static std::string hex(uint32_t crc);

private:
    unsigned long crc_ = 0;  // zlib's running value (0 before any byte)
};

}  // namespace sim
