// SPDX-License-Identifier: GPL-2.0-or-later
// The unit tests' file service: files held in memory under their device names, with faults.
// Nothing reaches the host's disk, so no test touches a real device root.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"

namespace testing_support {

struct MemoryFileFaults {
    bool readFails = false;                 // every read fails and moves nothing
    std::optional<uint32_t> readFailsFrom{};  // reads fail from this 0-based read call on
    std::optional<uint32_t> shortReadAt{};  // this 0-based read call moves one byte less
    bool rewindFails = false;               // rewind fails and leaves the position where it was
    bool sizeFails = false;                 // size() cannot be read: UINT32_MAX
};

// One open file over shared content; reads move a position, writes append at it.
class MemoryFile : public platform::FileHandle {
public:
    MemoryFile(std::shared_ptr<std::string> content, MemoryFileFaults faults = {})
        : content_(std::move(content)), faults_(faults) {}
    explicit MemoryFile(std::string content, MemoryFileFaults faults = {})
        : MemoryFile(std::make_shared<std::string>(std::move(content)), faults) {}

    ~MemoryFile() override {
        if (onClose_) onClose_();
    }
    // Runs when the handle is closed (destroyed).
    void onClose(std::function<void()> hook) { onClose_ = std::move(hook); }

    bool read(void* buffer, uint32_t count, uint32_t& bytesRead) override;
    bool write(const void* data, uint32_t count, uint32_t& bytesWritten) override;
    uint32_t size() override { return faults_.sizeFails ? UINT32_MAX : static_cast<uint32_t>(content_->size()); }
    bool rewind() override;

    uint32_t position() const { return position_; }
    uint32_t readCalls() const { return readCalls_; }
    uint32_t rewinds() const { return rewinds_; }

private:
    std::shared_ptr<std::string> content_;
    MemoryFileFaults faults_;
    uint32_t position_ = 0;
    uint32_t readCalls_ = 0;
    uint32_t rewinds_ = 0;
    std::function<void()> onClose_;
};

class MemoryFiles : public platform::Files {
public:
    // "name" and "\name" name the same file, as in the device's root folder. Every handle
    // opened on it later has the faults.
    void put(const std::wstring& name, std::string content, MemoryFileFaults faults = {});
    std::optional<std::string> content(const std::wstring& name) const;
    // Every call, in order: "open dlgsp2.bin", "create 1.bin", "copy a b", "remove a".
    std::vector<std::string> calls() const;

    std::unique_ptr<platform::FileHandle> openForReading(const std::wstring& name) override;
    std::unique_ptr<platform::FileHandle> create(const std::wstring& name) override;
    bool copy(const std::wstring& from, const std::wstring& to) override;
    bool remove(const std::wstring& name) override;

private:
    static std::string key(const std::wstring& name);
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<std::string>> files_;
    std::map<std::string, MemoryFileFaults> faults_;
    std::vector<std::string> calls_;
};

}  // namespace testing_support
