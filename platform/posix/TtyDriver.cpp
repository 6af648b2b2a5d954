// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/TtyDriver.h"

#include <sys/ioctl.h>
#include <termios.h>

namespace platform {

TtyDriver& TtyDriver::real() {
    // A function-local static: built on the first call, and every caller gets the same instance.
    static TtyDriver driver;
    return driver;
}

// The bits are passed by address as the ioctl expects; raise picks setting them (TIOCMBIS) or
// clearing them (TIOCMBIC), and other lines are untouched.
int TtyDriver::setModemBits(int fd, bool raise, int bits) { return ::ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &bits); }

int TtyDriver::outputQueued(int fd, int& bytes) { return ::ioctl(fd, TIOCOUTQ, &bytes); }

int TtyDriver::discardOutput(int fd) { return ::tcflush(fd, TCOFLUSH); }

int TtyDriver::getSerial(int fd, serial_struct& info) { return ::ioctl(fd, TIOCGSERIAL, &info); }

int TtyDriver::setSerial(int fd, const serial_struct& info) { return ::ioctl(fd, TIOCSSERIAL, &info); }

int TtyDriver::exclusiveMode(int fd, int& exclusive) { return ::ioctl(fd, TIOCGEXCL, &exclusive); }

}  // namespace platform
