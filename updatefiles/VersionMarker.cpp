// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatefiles/VersionMarker.h"

#include <algorithm>
#include <cstring>

namespace updatefiles {

std::optional<std::string> findVersionMarker(const std::vector<uint8_t>& image) {
    static const char key[] = "VERSION=";
    const size_t keyLength = sizeof key - 1;
    // Only the first "VERSION=" is used: a bad text after it gives nothing, even when a later
    // marker is sound.
    auto it = std::search(image.begin(), image.end(), key, key + keyLength);
    if (it == image.end()) return std::nullopt;
    std::string text;
    for (auto p = it + static_cast<std::ptrdiff_t>(keyLength); p != image.end(); ++p) {
        const uint8_t c = *p;
        if (c == ';') {
            if (text.empty()) return std::nullopt;
            return text;
        }
        // Control characters, space, bytes from 0x7F up and any of "-*,$" make the whole marker
        // unusable.
        if (c <= 0x20 || c >= 0x7F || std::strchr("-*,$", c) != nullptr) return std::nullopt;
        text.push_back(static_cast<char>(c));
        // A 41st character is refused.
        if (text.size() > 40) return std::nullopt;
    }
    // The image ended before a ';'.
    return std::nullopt;
}

}  // namespace updatefiles
