// What the receiver's side takes of the two update files, in one place for the update tool, the
// file check, the payload generator and the simulated receiver.
#pragma once

#include <cstdint>

namespace updatefiles {

// Boot mode takes a loader image of 1 to LoaderLargestImageBytes bytes: an upload header that
// announces 0 bytes leaves nothing to run, and is refused.
constexpr uint32_t LoaderSmallestImageBytes = 1;
constexpr uint32_t LoaderLargestImageBytes = 1u << 20;

// Highest data address + 1 the loader flashes.
constexpr uint64_t FlashCapacityBytes = 16u * 1024u * 1024u;

// The transfer reads a record's 4-character head, then 2 * (count + 1) characters (CR LF
// included) into a 300-character buffer: count fields above 0x93 do not fit.
constexpr uint32_t RecordHeadChars = 4;
constexpr uint32_t RecordBufferChars = 300;
constexpr uint32_t LargestRecordCount = 0x93;
static_assert(RecordHeadChars + 2 * (LargestRecordCount + 1) == RecordBufferChars);

}  // namespace updatefiles
