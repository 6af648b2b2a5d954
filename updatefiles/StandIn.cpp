// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatefiles/StandIn.h"

#include <algorithm>

namespace updatefiles {

// The mark counts anywhere in the bytes, not only at a fixed offset.
bool carriesStandInMark(std::string_view bytes) { return bytes.find(StandInMark) != std::string_view::npos; }

bool carriesStandInMark(const std::vector<uint8_t>& bytes) {
    return carriesStandInMark(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void putStandInMark(std::vector<uint8_t>& image, size_t at) {
    // Growing the image fills the new bytes with zeros before the mark is copied over them.
    if (image.size() < at + StandInMark.size()) image.resize(at + StandInMark.size());
    // Existing bytes at `at` are overwritten, not shifted.
    std::copy(StandInMark.begin(), StandInMark.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace updatefiles
