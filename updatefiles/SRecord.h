// SPDX-License-Identifier: GPL-2.0-or-later
// One Motorola S-record as the loader takes it (LoaderRecordRules reads and judges the text): a
// type digit, the address (2, 3 or 4 bytes by type) and the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace updatefiles {

struct SRecord {
    char type = 0;          // '0'..'9'
    uint32_t address = 0;
    std::vector<uint8_t> data;

    bool isData() const { return type == '1' || type == '2' || type == '3'; }
    bool isEnd() const { return type == '7' || type == '8' || type == '9'; }

    // Bytes of the address field for a record type the loader knows (0 1 2 3 5 7 8 9); 0 for
    // any other.
    static size_t addressBytes(char type);
};

}  // namespace updatefiles
