// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace sim {

void Crc32::update(const uint8_t* data, size_t count) {
    // zlib takes uInt counts: long images go in pieces.
    while (count > 0) {
        // Each piece is at most UINT_MAX bytes, the most one zlib call accepts; an image of
        // UINT_MAX + 10 bytes goes in as UINT_MAX bytes, then 10.
        const uInt piece = static_cast<uInt>(std::min<size_t>(count, UINT_MAX));
        // zlib continues from crc_, so the pieces give the same value as one call over the whole
        // range.
        crc_ = ::crc32(crc_, data, piece);
        data += piece;
        count -= piece;
    }
}

uint32_t Crc32::of(const uint8_t* data, size_t count) {
    Crc32 crc;
    crc.update(data, count);
    return crc.value();
}

std::string Crc32::hex(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

}  // namespace sim
