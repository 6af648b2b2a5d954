// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatefiles/SRecord.h"

namespace updatefiles {

// Types 0, 1, 5 and 9 have 2 address bytes, 2 and 8 have 3, 3 and 7 have 4; 4 and 6 give 0.
size_t SRecord::addressBytes(char type) {
    switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
    }
}

}  // namespace updatefiles
