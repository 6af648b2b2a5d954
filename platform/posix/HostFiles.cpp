// Files of the device's root folder as files of a host folder (see DeviceNames.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>

#include "platform/DeviceNames.h"
#include "platform/posix/HostServices.h"
#include "platform/Text.h"

namespace platform {

namespace {

class HostFile : public FileHandle {
public:
    explicit HostFile(int fd) : fd_(fd) {}
    ~HostFile() override { close(); }

    bool close() override {
        if (fd_ < 0) return true;
        bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

    bool read(void* buffer, uint32_t count, uint32_t& bytesRead) override {
        bytesRead = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        while (bytesRead < count) {
            ssize_t n = ::read(fd_, out + bytesRead, count - bytesRead);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            bytesRead += static_cast<uint32_t>(n);
        }
        return true;
    }

    bool write(const void* data, uint32_t count, uint32_t& bytesWritten) override {
        bytesWritten = 0;
        const auto* in = static_cast<const uint8_t*>(data);
        while (bytesWritten < count) {
            ssize_t n = ::write(fd_, in + bytesWritten, count - bytesWritten);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytesWritten += static_cast<uint32_t>(n);
        }
        return true;
    }

    bool rewind() override { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

    uint32_t size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || st.st_size > 0xFFFFFFFEll) return 0xFFFFFFFFu;
        return static_cast<uint32_t>(st.st_size);
    }

private:
    int fd_;
};

// No sharing: an exclusive advisory lock, refused while another opener holds the file.
std::unique_ptr<FileHandle> openLocked(const std::string& path, int flags, bool truncate = false) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (truncate) {
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<HostFile>(fd);
}

// A file of the device that is started as a program.
bool isProgramName(const std::wstring& name) {
    if (name.size() < 4) return false;
    std::wstring extension = name.substr(name.size() - 4);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension == L".exe";
}

// The process's umask, read without changing it (umask() would, for every thread at once).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

bool copyContent(int in, int out) {
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
    }
}

// Writes the new content beside the target, flushes it and renames it over the target, so the
// target is either the old file or the whole new one, whatever happens midway.
bool replaceFile(const std::string& source, const std::string& target, bool program) {
    // Nothing is read through a link either: it would copy a file the temporary name never was.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    // A source that its writer still holds is not copied half-written.
    if (::flock(in, LOCK_SH | LOCK_NB) != 0) {
        ::close(in);
        return false;
    }
    mode_t mode = (program ? 0777 : 0666) & ~currentUmask();
    int held = -1;  // the old target, locked so that no opener is using it while it is replaced
    struct stat old {};
    // A symbolic link at the final name is not looked through: the rename replaces the link.
    if (::lstat(target.c_str(), &old) == 0 && !S_ISLNK(old.st_mode)) {
        // A read-only or locked target is kept, as the device keeps it.
        if ((old.st_mode & 0222) == 0 || !S_ISREG(old.st_mode)) {
            ::close(in);
            return false;
        }
        held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (held < 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0) {
            if (held >= 0) ::close(held);
            ::close(in);
            return false;
        }
        mode = old.st_mode & 07777;
        if (program) mode |= (mode & 0444) >> 2;
    }

    const std::filesystem::path targetPath(target);
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "." + name at -O3.
    std::string hidden = ".";
    hidden += targetPath.filename().string();
    hidden += ".XXXXXX";
    std::string beside = (targetPath.parent_path() / hidden).string();
    // A fresh file (O_EXCL): a link planted under a guessed name makes it fail, never followed.
    int out = ::mkostemp(beside.data(), O_CLOEXEC);
    bool ok = out >= 0 && copyContent(in, out) && ::fchmod(out, mode) == 0 && ::fsync(out) == 0;
    if (out >= 0) ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(beside.c_str(), target.c_str()) == 0;
    if (!ok && out >= 0) ::unlink(beside.c_str());
    if (ok) {
        // The rename itself reaches the disk with the folder.
        int folder = ::open(targetPath.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    if (held >= 0) ::close(held);
    ::close(in);
    return ok;
}

class HostFiles : public Files {
public:
    std::unique_ptr<FileHandle> openForReading(const std::wstring& name) override {
        const std::string path = hostFilePath(name);
        errno = EISDIR;
        auto file = std::filesystem::is_directory(path) ? nullptr : openLocked(path, O_RDONLY);
        // The device says nothing of a file that does not open; whoever runs the program learns
        // which host path was tried.
        if (!file) std::fprintf(stderr, "files: %s -> %s: %s\n", toUtf8(name).c_str(), path.c_str(), std::strerror(errno));
        return file;
    }

    std::unique_ptr<FileHandle> create(const std::wstring& name) override {
        const std::string path = hostFilePath(name);
        // Truncate only after the lock is ours, so a file in use keeps its content.
        auto file = openLocked(path, O_WRONLY | O_CREAT | O_NOFOLLOW, true);
        if (!file && errno == ELOOP) {
            // A symbolic link there could point at any file of whoever runs us: it is replaced by
            // a new file, never written through; a link planted again meanwhile makes this fail.
            if (::unlink(path.c_str()) == 0 || errno == ENOENT)
                file = openLocked(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, true);
        }
        return file;
    }

    bool copy(const std::wstring& from, const std::wstring& to) override {
        return replaceFile(hostFilePath(from), hostFilePath(to), isProgramName(to));
    }

    bool remove(const std::wstring& name) override {
        return ::unlink(hostFilePath(name).c_str()) == 0;
    }

    FileContent readWhole(const std::wstring& name, uint32_t limitBytes) override {
        const std::string path = hostFilePath(name);
        FileContent content;
        const auto notOpened = [&] {
            std::fprintf(stderr, "files: %s -> %s: %s\n", toUtf8(name).c_str(), path.c_str(), std::strerror(errno));
            return content;
        };
        // Looked at before the open: opening a device can act on it (a serial port raises DTR).
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return notOpened();
        if (!S_ISREG(st.st_mode)) return notAFile(st.st_mode);
        // Non-blocking: a named pipe put there since the look is refused below, not waited on.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return notOpened();
        const auto done = [fd](FileContent result) {
            ::close(fd);
            return result;
        };
        if (::fstat(fd, &st) != 0) return done(notOpened());
        if (!S_ISREG(st.st_mode)) return done(notAFile(st.st_mode));
        // No sharing, as openForReading: a writer that holds it is not read halfway.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return done(notOpened());
        if (st.st_size > static_cast<off_t>(limitBytes)) {
            content.outcome = FileContent::Outcome::TooLarge;
            content.size = static_cast<uint64_t>(st.st_size);
            return done(content);
        }
        content.bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        for (;;) {
            // Up to the end of the file, which may have grown since fstat; one byte past the limit tells.
            if (got == content.bytes.size()) {
                if (got > limitBytes) break;
                content.bytes.resize(std::min<size_t>(got + 65536, size_t{limitBytes} + 1));
            }
            const ssize_t n = ::read(fd, content.bytes.data() + got, content.bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                content.outcome = FileContent::Outcome::ReadFailed;
                content.bytes.clear();
                return done(content);
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        content.bytes.resize(got);
        if (got > limitBytes) {
            content.outcome = FileContent::Outcome::TooLarge;
            content.size = got;
            content.bytes.clear();
            return done(content);
        }
        content.outcome = FileContent::Outcome::Read;
        return done(content);
    }

private:
    static FileContent notAFile(mode_t mode) {
        FileContent content;
        content.outcome = FileContent::Outcome::NotAFile;
        content.node = S_ISDIR(mode)                      ? FileContent::Node::Folder
                       : S_ISFIFO(mode)                   ? FileContent::Node::NamedPipe
                       : S_ISCHR(mode) || S_ISBLK(mode)   ? FileContent::Node::Device
                       : S_ISSOCK(mode)                   ? FileContent::Node::Socket
                                                          : FileContent::Node::Other;
        return content;
    }
};

}  // namespace

Files& hostFiles() {
    static HostFiles files;
    return files;
}

}  // namespace platform
