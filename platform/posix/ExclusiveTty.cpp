// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/ExclusiveTty.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Ptys and drivers without a serial record refuse it: nothing to say about that.
bool noSerialRecord(int error) { return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP; }

constexpr int LowLatency = ASYNC_LOW_LATENCY;

// The descriptor goes back at once: a refused port keeps nothing of ours.
std::unique_ptr<ExclusiveTty> refuse(int fd, uint32_t& errorCode, int error) {
    ::close(fd);
    errorCode = static_cast<uint32_t>(error);
    return nullptr;
}

}  // namespace

void ExclusiveTty::makeRaw(termios& tio) {
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

std::unique_ptr<ExclusiveTty> ExclusiveTty::open(const std::string& path, uint32_t& errorCode, TtyDriver& driver) {
    errorCode = 0;
    if (path.empty()) {
        errorCode = ENOENT;
        return nullptr;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        errorCode = static_cast<uint32_t>(errno);
        return nullptr;
    }
    if (!::isatty(fd)) return refuse(fd, errorCode, ENOTTY);
    // gpsd and ModemManager hold a port by TIOCEXCL alone, which lets root in: ask before ours.
    int exclusive = 0;
    if (driver.exclusiveMode(fd, exclusive) == 0 && exclusive != 0) return refuse(fd, errorCode, EBUSY);
    // TIOCEXCL keeps other users out but not root; flock keeps out every opener, root included.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(fd, errorCode, EBUSY);
    ::ioctl(fd, TIOCEXCL);
    // Raw from the first moment: a line discipline would turn LF into CR LF and eat bytes.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        makeRaw(tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    std::unique_ptr<ExclusiveTty> tty(new ExclusiveTty(fd, driver));
    tty->requestLowLatency(path);
    return tty;
}

// An FTDI adapter hands a short reply over only when its latency timer runs out (16 ms by
// default); low latency makes that 1 ms, and each record's acknowledgement waits for it.
void ExclusiveTty::requestLowLatency(const std::string& path) {
    serial_struct info{};
    const char* step = "TIOCGSERIAL";
    if (driver_.getSerial(fd_, info) == 0) {
        if (info.flags & LowLatency) return;  // already: nothing to give back either
        info.flags |= LowLatency;
        step = "TIOCSSERIAL";
        if (driver_.setSerial(fd_, info) == 0) {
            lowLatencyAdded_ = true;
            return;
        }
    }
    const int error = errno;
    if (noSerialRecord(error)) return;
    std::fprintf(stderr, "serial: %s: low latency not set (%s: %s); replies may wait for the adapter's timer\n",
                 path.c_str(), step, std::strerror(error));
}

ExclusiveTty::~ExclusiveTty() {
    // Give the port back as we found it; a device that is gone has nothing to give back to.
    if (lowLatencyAdded_ && !gone_) {
        serial_struct info{};
        if (driver_.getSerial(fd_, info) == 0) {
            info.flags &= ~LowLatency;
            driver_.setSerial(fd_, info);
        }
    }
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

}  // namespace platform
