// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace checkfiles {

WholeFile WholeFile::read(const std::string& path, uint64_t limitBytes) {
    WholeFile file;
    // Non-blocking, so a named pipe given by mistake is refused below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        file.error = std::strerror(errno);
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        file.error = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return file;
    }
    file.opened = true;
    file.size = static_cast<uint64_t>(info.st_size);
    if (file.size > limitBytes) {
        file.tooLarge = true;
        ::close(fd);
        return file;
    }
    file.bytes.resize(static_cast<size_t>(file.size));
    size_t got = 0;
    errno = 0;
    while (got < file.bytes.size()) {
        const ssize_t n = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != file.bytes.size()) {
        // A file that shrank while read, or a read error: the transfer would meet the same.
        file.opened = false;
        file.error = "read " + std::to_string(got) + " of " + std::to_string(file.size) + " bytes" +
                     (errno ? std::string(": ") + std::strerror(errno) : "");
        file.bytes.clear();
    }
    ::close(fd);
    return file;
}

}  // namespace checkfiles
