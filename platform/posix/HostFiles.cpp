// SPDX-License-Identifier: GPL-2.0-or-later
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
#include <map>
#include <mutex>

#include "platform/DeviceNames.h"
#include "platform/posix/HostServices.h"
#include "platform/posix/InstalledPrograms.h"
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
std::unique_ptr<FileHandle> openLocked(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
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

// Why a copy or create failed, for the caller's message (see Files::lastFailure).
thread_local std::string lastFailureText;

bool fail(std::string why) {
    lastFailureText = std::move(why);
    return false;
}

std::string withReason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// What the entry is, in words that follow its name, when it is neither a file nor a link.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    if (S_ISSOCK(mode)) return "is a socket";
    return "is not a file";
}

// Reads by offset: the source's own position belongs to whoever else holds its descriptor.
bool copyContent(int in, int out) {
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t got = ::pread(in, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
        at += got;
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Takes fd, closing the one held before.
    void reset(int fd) {
        closeNow();
        fd_ = fd;
    }
    int get() const { return fd_; }
    // Hands the descriptor over, no longer closed here.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool closeNow() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

int refuse(std::string why) {
    lastFailureText = std::move(why);
    return -1;
}

// Creates a fresh file at path: O_EXCL makes a new one or nothing, so nothing planted there is
// ever opened, written through or waited on. What is there already goes by its name.
int createFresh(const std::string& path) {
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Unlinking drops the name only: a hard-linked file keeps its content under its other name.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return refuse(errno == EISDIR ? "is a folder" : withReason("could not be replaced", errno));
        // Once: an entry planted again meanwhile makes this fail.
        fd = ::open(path.c_str(), flags, 0600);
    }
    if (fd < 0) return refuse(withReason("could not be created", errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("is not a file");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return refuse("is in use by another program");
    }
    return fd;
}

// A folder of our own beside the target, that no other user can write into: the new content
// waits in it under a name nobody else can rename another file onto. Empty on failure.
std::string makePrivateFolder(int root, const std::filesystem::path& target, Descriptor& folder) {
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "." + name at -O3.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string path = (target.parent_path() / hidden).string();
    if (::mkdtemp(path.data()) == nullptr) {
        fail(withReason("could not be replaced", errno));
        return {};
    }
    const std::string name = std::filesystem::path(path).filename().string();
    folder.reset(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat made {};
    struct stat rootFolder {};
    // Another user's folder put under its name meanwhile is not written into. On a disk that
    // keeps no owners (vfat), everything belongs to the root folder's owner.
    if (folder.get() < 0 || ::fstat(folder.get(), &made) != 0 || ::fstat(root, &rootFolder) != 0 ||
        (made.st_uid != ::geteuid() && made.st_uid != rootFolder.st_uid)) {
        fail("could not be replaced: another user took the name of its hidden folder");
        return {};
    }
    return name;
}

// Writes the source's content beside the target, flushes it and renames it over the target, so
// the target is either the old file or the whole new one, whatever happens midway.
bool replaceFile(int source, const std::string& target, bool isProgram) {
    const std::filesystem::path targetPath(target);
    const std::string leaf = targetPath.filename().string();
    Descriptor root(::open(targetPath.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) return fail(withReason("could not be replaced", errno));

    mode_t mode = (isProgram ? 0777 : 0666) & ~currentUmask();
    Descriptor held;  // the old target, locked so that no opener is using it while it is replaced
    struct stat old {};
    if (::fstatat(root.get(), leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(old.st_mode)) {
        // Only a file is replaced; a symbolic link is not looked through, the rename replaces it.
        if (!S_ISREG(old.st_mode)) return fail(kindOf(old.st_mode));
        // A read-only or locked target is kept, as the device keeps it.
        if ((old.st_mode & 0222) == 0) return fail("is read-only");
        held.reset(::openat(root.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat now {};
        if (held.get() >= 0) {
            if (::fstat(held.get(), &now) != 0 || !S_ISREG(now.st_mode)) return fail(kindOf(now.st_mode));
            if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) return fail("is in use by another program");
        } else if (errno != ELOOP && errno != EACCES) {
            // A link put there since is replaced as any link; a file we may not read is no opener of ours.
            return fail(withReason("could not be replaced", errno));
        }
        // Another user's permissions (set-id bits, or write for all) are not handed on to ours.
        if (old.st_uid == ::geteuid()) {
            mode = old.st_mode & 0777;
            if (isProgram) mode |= (mode & 0444) >> 2;
        }
    }

    Descriptor folder;
    const std::string folderName = makePrivateFolder(root.get(), targetPath, folder);
    if (folderName.empty()) return false;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Descriptor out(::openat(folder.get(), leaf.c_str(), flags, 0600));
    // Each step only after the one before it succeeded: a partial file is never renamed.
    bool ok = out.get() >= 0 && copyContent(source, out.get()) && ::fchmod(out.get(), mode) == 0 &&
              ::fsync(out.get()) == 0;
    // A program is held open from here, where nobody else can reach it, so that the start runs
    // this very file whatever is renamed over its name later.
    Descriptor program;
    if (ok && isProgram) {
        program.reset(::openat(folder.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat written {};
        struct stat opened {};
        ok = program.get() >= 0 && ::fstat(out.get(), &written) == 0 && ::fstat(program.get(), &opened) == 0 &&
             written.st_ino == opened.st_ino && written.st_dev == opened.st_dev;
    }
    // From our own folder's descriptor: what is renamed is the file written here.
    ok = ok && ::renameat(folder.get(), leaf.c_str(), root.get(), leaf.c_str()) == 0;
    const int error = errno;
    out.closeNow();
    if (ok) {
        // The rename itself reaches the disk with the folder.
        ::fsync(root.get());
        if (isProgram) holdInstalledProgram(target, program.release());
    } else {
        ::unlinkat(folder.get(), leaf.c_str(), 0);
    }
    struct stat ours {};
    struct stat there {};
    // Our folder by name only while that name is still our folder.
    if (::fstat(folder.get(), &ours) == 0 &&
        ::fstatat(root.get(), folderName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_ino == ours.st_ino &&
        there.st_dev == ours.st_dev)
        ::unlinkat(root.get(), folderName.c_str(), AT_REMOVEDIR);
    return ok || fail(withReason("could not be replaced", error));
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
        int fd = createFresh(path);
        if (fd < 0) return nullptr;
        // Kept for the copy, which reads what was written here and never reopens the name.
        int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept < 0) {
            ::close(fd);
            fail(withReason("could not be created", errno));
            return nullptr;
        }
        keep(path, kept);
        return std::make_unique<HostFile>(fd);
    }

    bool copy(const std::wstring& from, const std::wstring& to) override {
        const std::string source = hostFilePath(from);
        int fd = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = created_.find(source);
            if (found != created_.end()) fd = ::fcntl(found->second, F_DUPFD_CLOEXEC, 0);
        }
        if (fd < 0) return fail("could not be replaced: " + source + " was not created by this program");
        Descriptor in(fd);
        return replaceFile(in.get(), hostFilePath(to), isProgramName(to));
    }

    bool remove(const std::wstring& name) override {
        const std::string path = hostFilePath(name);
        keep(path, -1);
        holdInstalledProgram(path, -1);
        return ::unlink(path.c_str()) == 0;
    }

    std::string lastFailure() const override { return lastFailureText; }

    ~HostFiles() override {
        for (auto& entry : created_) ::close(entry.second);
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
        const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() < 0) return notOpened();
        if (::fstat(fd.get(), &st) != 0) return notOpened();
        if (!S_ISREG(st.st_mode)) return notAFile(st.st_mode);
        // No sharing, as openForReading: a writer that holds it is not read halfway.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return notOpened();
        if (st.st_size > static_cast<off_t>(limitBytes)) {
            content.outcome = FileContent::Outcome::TooLarge;
            content.size = static_cast<uint64_t>(st.st_size);
            return content;
        }
        content.bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        for (;;) {
            // Up to the end of the file, which may have grown since fstat; one byte past the limit tells.
            if (got == content.bytes.size()) {
                if (got > limitBytes) break;
                content.bytes.resize(std::min<size_t>(got + 65536, size_t{limitBytes} + 1));
            }
            const ssize_t n = ::read(fd.get(), content.bytes.data() + got, content.bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                content.outcome = FileContent::Outcome::ReadFailed;
                content.bytes.clear();
                return content;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        content.bytes.resize(got);
        if (got > limitBytes) {
            content.outcome = FileContent::Outcome::TooLarge;
            content.size = got;
            content.bytes.clear();
            return content;
        }
        content.outcome = FileContent::Outcome::Read;
        return content;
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

    // Holds fd as what create() made at path (-1: nothing), closing what was held there.
    void keep(const std::string& path, int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = created_.find(path);
        if (found != created_.end()) {
            ::close(found->second);
            created_.erase(found);
        }
        if (fd >= 0) created_[path] = fd;
    }

    std::mutex mutex_;
    std::map<std::string, int> created_;  // host path -> a descriptor of the file create() made
};

}  // namespace

Files& hostFiles() {
    static HostFiles files;
    return files;
}

}  // namespace platform
