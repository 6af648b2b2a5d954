// SPDX-License-Identifier: GPL-2.0-or-later
// A file taken whole into memory (Files::readWhole), read as an open file: what a reader gets
// are the bytes held, whatever happens on the disk meanwhile. Read-only.
#pragma once

#include <string>
#include <string_view>

#include "platform/File.h"

namespace platform {

class FileInMemory : public FileHandle {
public:
    explicit FileInMemory(std::string bytes) : bytes_(std::move(bytes)) {}

    bool read(void* buffer, uint32_t count, uint32_t& bytesRead) override;
    // Always fails: the bytes are the file as it was taken.
    bool write(const void* data, uint32_t count, uint32_t& bytesWritten) override;
    uint32_t size() override;
    bool rewind() override;

    std::string_view bytes() const { return bytes_; }

private:
    std::string bytes_;
    size_t position_ = 0;
};

}  // namespace platform
