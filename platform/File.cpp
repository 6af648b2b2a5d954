// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/File.h"

#include <vector>

namespace platform {

FileContent Files::readWhole(const std::wstring& name, uint32_t limitBytes) {
    FileContent content;
    std::unique_ptr<FileHandle> file = openForReading(name);
    // A file that cannot be opened returns the default-constructed content.
    if (!file) return content;
    const uint32_t size = file->size();
    // UINT32_MAX from size() marks a size that could not be read.
    if (size == UINT32_MAX) {
        content.outcome = FileContent::Outcome::ReadFailed;
        return content;
    }
    if (size > limitBytes) {
        content.outcome = FileContent::Outcome::TooLarge;
        content.size = size;
        return content;
    }
    // The limit is checked again while reading, because the file can grow after its size was
    // taken.
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        uint32_t got = 0;
        if (!file->read(chunk.data(), static_cast<uint32_t>(chunk.size()), got)) {
            content.outcome = FileContent::Outcome::ReadFailed;
            content.bytes.clear();
            return content;
        }
        // A read of zero bytes marks the end of the file.
        if (got == 0) break;
        content.bytes.append(chunk.data(), got);
        if (content.bytes.size() > limitBytes) {
            content.outcome = FileContent::Outcome::TooLarge;
            // Here size is the count read so far, which may be less than the file's whole length.
            content.size = content.bytes.size();
            content.bytes.clear();
            return content;
        }
    }
    content.outcome = FileContent::Outcome::Read;
    return content;
}

}  // namespace platform
