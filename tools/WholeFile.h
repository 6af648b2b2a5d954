// SPDX-License-Identifier: GPL-2.0-or-later
// A file read whole in one go, with why it could not be (the files checked are at most a few MB).
#pragma once

#include <cstdint>
#include <string>

namespace checkfiles {

struct WholeFile {
    bool opened = false;   // false: error says why (open failed, not a regular file, read failed)
    bool tooLarge = false; // opened, but larger than the caller's limit: bytes left empty
    uint64_t size = 0;     // bytes, as the file-size query gives it
    std::string bytes;
    std::string error;

    static WholeFile read(const std::string& path, uint64_t limitBytes);
};

}  // namespace checkfiles
