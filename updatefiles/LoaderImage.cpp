// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatefiles/LoaderImage.h"

#include <algorithm>
#include <cstring>

#include "updatefiles/StandIn.h"

namespace updatefiles {

std::vector<uint8_t> LoaderImage::make(size_t size, uint32_t seed) {
    std::vector<uint8_t> image(size);
    // The seed is mixed before the first step, so each seed gives its own filler and the same seed
    // gives the same bytes on every call.
    uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    for (uint8_t& b : image) {
        // Linear congruential step; the state's top byte becomes the filler byte.
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    static const char texts[] = "LOADER\0SA\r\n\0SE:3 -- bad S-Record\r\n\0SE:1 -- bad address\r\n";
    const size_t length = sizeof texts - 1;
    // The texts go at the middle only when the image is at least 64 bytes longer than them;
    // otherwise they start at 0 and are cut to the image's size, and an empty image gets none.
    const size_t at = size >= 64 + length ? size / 2 : 0;
    if (size > 0) std::memcpy(image.data() + at, texts, std::min(length, size - at));
    return image;
}

std::vector<uint8_t> LoaderImage::standIn() {
    std::vector<uint8_t> image = make();
    // Offset 16 puts the mark in the filler near the start, well before the texts at the middle of
    // the shipped size.
    putStandInMark(image, 16);
    return image;
}

}  // namespace updatefiles
