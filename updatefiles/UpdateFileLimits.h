// SPDX-License-Identifier: GPL-2.0-or-later
// What the receiver's side takes of the two update files, in one place for the update tool, the
// file check, the payload generator and the simulated receiver.
#pragma once

#include <cstdint>

namespace updatefiles {

// Boot mode takes a loader image of 1 to LoaderLargestImageBytes bytes: an upload header that
// announces 0 bytes leaves nothing to run, and is refused.
constexpr uint32_t LoaderSmallestImageBytes = 1;
constexpr uint32_t LoaderLargestImageBytes = 1u << 20;

// What boot mode makes of a loader image of that many bytes.
enum class LoaderSize { Fits, Empty, TooLarge };
constexpr LoaderSize loaderSize(uint64_t bytes) {
    if (bytes < LoaderSmallestImageBytes) return LoaderSize::Empty;
    if (bytes > LoaderLargestImageBytes) return LoaderSize::TooLarge;
    return LoaderSize::Fits;
}

// Highest data address + 1 the loader flashes.
constexpr uint64_t FlashCapacityBytes = 16u * 1024u * 1024u;

// The transfer reads a record's 4-character head, then 2 * (count + 1) characters (CR LF
// included) into a 300-character buffer: count fields above 0x93 do not fit.
constexpr uint32_t RecordHeadChars = 4;
constexpr uint32_t RecordBufferChars = 300;
constexpr uint32_t LargestRecordCount = 0x93;
static_assert(RecordHeadChars + 2 * (LargestRecordCount + 1) == RecordBufferChars);

// Far above any S-record text for the flash: a larger firmware file is not read at all.
constexpr uint32_t FirmwareFileLargestBytes = 256u << 20;

}  // namespace updatefiles
