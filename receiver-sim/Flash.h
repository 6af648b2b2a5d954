// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver's flash: the committed firmware image (address 0 upwards), kept in a file when
// one is given, and what the firmware reports from it (version marker, CRC-32 build number).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updatefiles/UpdateFileLimits.h"

namespace sim {

class Flash {
public:
    static constexpr size_t Capacity = updatefiles::FlashCapacityBytes;  // highest address + 1 the loader takes

    // Loads the image from file when the file exists; an empty name keeps the flash in memory.
    explicit Flash(std::string file);

    // Writes the image to the file (beside it, then renamed over it) and then takes it as the
    // flash's image (the loader's end record). "" on success; otherwise what went wrong, and the
    // flash keeps its previous image.
    std::string commit(std::vector<uint8_t> image);
    // Whether a commit could write the file: "" when it can, otherwise why not.
    static std::string checkWritable(const std::string& file);

    const std::vector<uint8_t>& image() const { return image_; }
    bool holdsImage() const { return holdsImage_; }
    uint32_t crc() const { return crc_; }
    // The image's version marker (updatefiles::findVersionMarker).
    const std::optional<std::string>& versionMarker() const { return marker_; }
    const std::string& loadProblem() const { return loadProblem_; }

private:
    void derive();

    std::string file_;
    std::vector<uint8_t> image_;
    bool holdsImage_ = false;
    uint32_t crc_ = 0;
    std::optional<std::string> marker_;
    std::string loadProblem_;
};

}  // namespace sim
