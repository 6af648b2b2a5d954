// SPDX-License-Identifier: GPL-2.0-or-later
// The value of one hexadecimal digit, for everything that reads S-record text: the transfer (which
// counts any other character as 0), the file check and the simulated loader (which refuse it).
#pragma once

#include <cstdint>

namespace updatefiles {

// '0'-'9', 'A'-'F' and 'a'-'f' give 0 to 15; every other character gives 0. isDigit, when given,
// tells which of the two it was.
uint32_t HexDigitValue(uint8_t c, bool* isDigit = nullptr);

}  // namespace updatefiles
