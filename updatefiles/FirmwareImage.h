// SPDX-License-Identifier: GPL-2.0-or-later
// A deterministic fake firmware image for tests and sample files: filler bytes with the marker
// "VERSION=<version>;" near the start, from which the simulated receiver takes the version it
// reports after the image was flashed (updatefiles::findVersionMarker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace updatefiles {

class FirmwareImage {
public:
    static constexpr size_t ShippedSize = 306220;  // the shipped file's data bytes

    // size bytes (at least the marker's length); version must hold no "-", ";" or space.
    static std::vector<uint8_t> make(size_t size, const std::string& version, uint32_t seed = 7);
    // The build's stand-in: make() with the stand-in mark right after the version marker (the image
    // grows when it is too short to hold both).
    static std::vector<uint8_t> standIn(size_t size, const std::string& version);

private:
    // Where make() puts the version marker in an image of size bytes.
    static size_t markerAt(size_t size, const std::string& marker);
};

}  // namespace updatefiles
