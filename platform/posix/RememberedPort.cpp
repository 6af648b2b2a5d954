// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/RememberedPort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// A file larger than this is not read at all.
constexpr size_t MaxBytes = 4096;

// The folder, opened without following a link, if it is a folder of this user's.
int openOwnFolder(const std::string& folder) {
    // O_NOFOLLOW refuses a folder that is itself a link; ownership and others' write permission
    // are checked on the opened descriptor, so the checks apply to the folder that was actually
    // opened.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status{};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & S_IWOTH)) {
        ::close(fd);
        // Set after close so that close cannot overwrite it, giving callers a reason for strerror.
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Each missing folder of path, made for this user alone.
void makeFolders(const std::string& path) {
    // Each prefix is made in turn, starting at the first slash after the first character:
    // /home/a/.config/ferrovane tries /home, /home/a, /home/a/.config, then the whole path.
    // Failures such as existing folders are ignored, and openOwnFolder judges the result.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        ::mkdir(part.c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

}  // namespace

RememberedPort::RememberedPort(std::string folder) : folder_(std::move(folder)) {}

std::string RememberedPort::defaultFolder() {
    // The base directory rules ignore a relative XDG_CONFIG_HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/ferrovane";
    // With HOME unset or empty, /tmp stands in for it.
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/ferrovane";
}

std::string RememberedPort::read() const {
    const int dir = openOwnFolder(folder_);
    if (dir < 0) return {};
    // O_NONBLOCK keeps the open from waiting on a FIFO placed under the name; the S_ISREG check
    // below then rejects it.
    const int fd = ::openat(dir, "port", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(dir);
    if (fd < 0) return {};
    struct stat status{};
    std::string text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        static_cast<size_t>(status.st_size) <= MaxBytes) {
        // One byte larger than the limit, so a file that has grown since fstat reads more than
        // MaxBytes and is dropped.
        char buffer[MaxBytes + 1];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 && static_cast<size_t>(n) <= MaxBytes) text.assign(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // Only the first line counts: "/dev/ttyUSB0\n" becomes "/dev/ttyUSB0".
    const size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    // A path and nothing else: no control bytes, no name relative to a working folder.
    if (text.empty() || text[0] != '/') return {};
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    return text;
}

// Writes to port.new.PID, syncs it, then renames it over port, so a reader finds either the old
// line or the whole new one.
bool RememberedPort::write(const std::string& path, std::string& error) const {
    makeFolders(folder_);
    const int dir = openOwnFolder(folder_);
    if (dir < 0) {
        error = folder_ + ": " + std::strerror(errno);
        return false;
    }
    const std::string temporary = "port.new." + std::to_string(::getpid());
    ::unlinkat(dir, temporary.c_str(), 0);  // one this process left, if it crashed before
    const int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = folder_ + "/" + temporary + ": " + std::strerror(errno);
        ::close(dir);
        return false;
    }
    const std::string line = path + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int writeError = errno;
    ::close(fd);
    if (!written || ::renameat(dir, temporary.c_str(), dir, "port") != 0) {
        // After a good write the failure is the rename's, so errno is current; otherwise the saved
        // write or fsync error is reported.
        error = file() + ": " + std::strerror(written ? errno : writeError);
        ::unlinkat(dir, temporary.c_str(), 0);
        ::close(dir);
        return false;
    }
    ::close(dir);
    return true;
}

}  // namespace platform
