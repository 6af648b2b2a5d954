// SPDX-License-Identifier: GPL-2.0-or-later
// The version a firmware image carries: the text of the first "VERSION=<text>;" in its data, the
// one the simulated receiver reports once the image is flashed. The payload generator writes it,
// the file check shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace updatefiles {

// The text when it is usable as a version (1 to 40 printable characters, none of "-*,$;" and no
// space); nothing otherwise, or when the image holds no "VERSION=".
std::optional<std::string> findVersionMarker(const std::vector<uint8_t>& image);

}  // namespace updatefiles
