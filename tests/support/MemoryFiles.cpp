// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/MemoryFiles.h"

#include <algorithm>

#include "platform/Text.h"

namespace testing_support {

bool MemoryFile::read(void* buffer, uint32_t count, uint32_t& bytesRead) {
    // The call number is taken before the fault checks, so failed calls count too. With
    // readFailsFrom 2, the third call and every later one fails.
    const uint32_t call = readCalls_++;
    bytesRead = 0;
    if (faults_.readFails || (faults_.readFailsFrom && call >= *faults_.readFailsFrom)) return false;
    // n is capped by the bytes left after the position: content of 10 bytes, position 6 and count
    // 8 give 4.
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(content_->size()) - position_);
    // The chosen call returns one byte fewer yet reports success. Nothing is removed when n is
    // already 0.
    if (faults_.shortReadAt && call == *faults_.shortReadAt && n > 0) --n;
    std::copy_n(content_->data() + position_, n, static_cast<char*>(buffer));
    position_ += n;
    bytesRead = n;
    return true;
}

bool MemoryFile::write(const void* data, uint32_t count, uint32_t& bytesWritten) {
    // Overwrites from the position and extends past the end. Content "abcdef" at position 4 with
    // "XYZ" written becomes "abcdXYZ".
    content_->replace(position_, std::min<size_t>(count, content_->size() - position_),
                      static_cast<const char*>(data), count);
    position_ += count;
    bytesWritten = count;
    return true;
}

bool MemoryFile::rewind() {
    // A rewind is counted even when it fails.
    ++rewinds_;
    if (faults_.rewindFails) return false;
    position_ = 0;
    return true;
}

std::string MemoryFiles::key(const std::wstring& name) {
    std::string text = platform::toUtf8(name);
    // The name is converted to UTF-8 and one leading backslash is dropped, so "\a.bin" and "a.bin"
    // are the same file.
    if (!text.empty() && text[0] == '\\') text.erase(0, 1);
    return text;
}

void MemoryFiles::put(const std::wstring& name, std::string content, MemoryFileFaults faults) {
    std::lock_guard lock(mutex_);
    // Put replaces both the content and the faults for that name.
    files_[key(name)] = std::make_shared<std::string>(std::move(content));
    faults_[key(name)] = faults;
}

std::optional<std::string> MemoryFiles::content(const std::wstring& name) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(key(name));
    if (it == files_.end()) return std::nullopt;
    // Returns a copy of the content, so a later write does not change it.
    return *it->second;
}

std::vector<std::string> MemoryFiles::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::unique_ptr<platform::FileHandle> MemoryFiles::openForReading(const std::wstring& name) {
    std::lock_guard lock(mutex_);
    calls_.push_back("open " + key(name));
    auto it = files_.find(key(name));
    if (it == files_.end()) return nullptr;
    // The handle shares the stored string, so its writes show in content(). A file made by create
    // or copy gets default faults here.
    return std::make_unique<MemoryFile>(it->second, faults_[key(name)]);
}

std::unique_ptr<platform::FileHandle> MemoryFiles::create(const std::wstring& name) {
    std::lock_guard lock(mutex_);
    calls_.push_back("create " + key(name));
    auto& content = files_[key(name)];
    // Create truncates by storing a new empty string. Handles opened earlier keep the old string.
    content = std::make_shared<std::string>();
    return std::make_unique<MemoryFile>(content);
}

bool MemoryFiles::copy(const std::wstring& from, const std::wstring& to) {
    std::lock_guard lock(mutex_);
    calls_.push_back("copy " + key(from) + " " + key(to));
    auto it = files_.find(key(from));
    if (it == files_.end()) return false;
    // The copy gets its own string, so later writes to either file do not affect the other.
    files_[key(to)] = std::make_shared<std::string>(*it->second);
    return true;
}

bool MemoryFiles::remove(const std::wstring& name) {
    std::lock_guard lock(mutex_);
    calls_.push_back("remove " + key(name));
    // True only when the file existed.
    return files_.erase(key(name)) > 0;
}

}  // namespace testing_support
