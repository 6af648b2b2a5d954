// SPDX-License-Identifier: GPL-2.0-or-later
// Deterministic binary junk for the "garbage between lines" fault: 1 to 8 bytes that are never
// ASCII text, LF, CR or "$" (0x80..0xFF and control bytes), so they neither end nor start a line.
// Also the filler text of the "long lines" fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

class Junk {
public:
    std::string next();
    // minimum to maximum upper-case hex digits: text that holds no "$", "*", "," or line end.
    std::string text(size_t minimum, size_t maximum);

private:
    uint32_t random();
    uint32_t state_ = 0x2545F491u;
};

}  // namespace sim
