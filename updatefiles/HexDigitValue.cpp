// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatefiles/HexDigitValue.h"

namespace updatefiles {

// Letters in either case give the same value, so 'b' and 'B' both give 11; any other character
// keeps value 0 and sets the flag false.
uint32_t HexDigitValue(uint8_t c, bool* isDigit) {
    uint32_t value = 0;
    bool digit = true;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else {
        digit = false;
    }
    // The flag is optional: a null pointer skips it.
    if (isDigit) *isDigit = digit;
    return value;
}

}  // namespace updatefiles
