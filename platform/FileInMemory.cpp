// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/FileInMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {

// Copies at most what is left after position_, so a read at the end gives n of 0 and still
// succeeds with bytesRead 0.
bool FileInMemory::read(void* buffer, uint32_t count, uint32_t& bytesRead) {
    const size_t n = std::min<size_t>(count, bytes_.size() - position_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    bytesRead = static_cast<uint32_t>(n);
    return true;
}

bool FileInMemory::write(const void*, uint32_t, uint32_t& bytesWritten) {
    bytesWritten = 0;
    return false;
}

// A content of UINT32_MAX bytes or more reports UINT32_MAX, the value FileHandle uses for a size
// it cannot tell.
uint32_t FileInMemory::size() {
    return bytes_.size() >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes_.size());
}

bool FileInMemory::rewind() {
    position_ = 0;
    return true;
}

}  // namespace platform
