// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatefiles/FirmwareImage.h"

#include <algorithm>

#include "updatefiles/StandIn.h"

namespace updatefiles {

// The image is at least as long as the marker, so the marker always fits. The bytes come from
// xorshift steps (13, 17, 5) on a state derived from seed, so the same seed always gives the same
// bytes.
std::vector<uint8_t> FirmwareImage::make(size_t size, const std::string& version, uint32_t seed) {
    const std::string marker = "VERSION=" + version + ";";
    std::vector<uint8_t> image(std::max(size, marker.size()));
    uint32_t state = seed * 2246822519u + 0x85EBCA6Bu;
    for (uint8_t& b : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state);
    }
    std::copy(marker.begin(), marker.end(), image.begin() + static_cast<std::ptrdiff_t>(markerAt(image.size(), marker)));
    return image;
}

// The marker goes at 0x100 when it fits there, otherwise at 0; for example, a size of 10 with
// "VERSION=1;" places it at 0.
size_t FirmwareImage::markerAt(size_t size, const std::string& marker) {
    return size >= 0x100 + marker.size() ? 0x100 : 0;
}

std::vector<uint8_t> FirmwareImage::standIn(size_t size, const std::string& version) {
    std::vector<uint8_t> image = make(size, version);
    const std::string marker = "VERSION=" + version + ";";
    putStandInMark(image, markerAt(image.size(), marker) + marker.size());
    return image;
}

}  // namespace updatefiles
