// SPDX-License-Identifier: GPL-2.0-or-later
// The tty calls beyond termios, read and write: the modem lines, the output queue, the driver's
// serial record and the exclusive mode. The default makes the ioctls; a unit test stands in for
// a UART here, which a pty cannot be.
#pragma once

#include <linux/serial.h>

namespace platform {

class TtyDriver {
public:
    virtual ~TtyDriver() = default;
    // The ioctls themselves, for every device that is given no other driver.
    static TtyDriver& real();

    // TIOCMBIS (raise) or TIOCMBIC with TIOCM_* bits; 0, or -1 with errno set.
    virtual int setModemBits(int fd, bool raise, int bits);
    // TIOCOUTQ: bytes written but not yet on the line; 0, or -1 with errno set.
    virtual int outputQueued(int fd, int& bytes);
    // Drops what is still queued for output; 0, or -1 with errno set.
    virtual int discardOutput(int fd);
    // TIOCGSERIAL / TIOCSSERIAL: the driver's whole record; 0, or -1 with errno set (ENOTTY on
    // a pty). A set takes back what the get gave, changed: a zeroed record is refused.
    virtual int getSerial(int fd, serial_struct& info);
    virtual int setSerial(int fd, const serial_struct& info);
    // TIOCGEXCL: exclusive is nonzero while a TIOCEXCL holds the tty; 0, or -1 with errno set.
    virtual int exclusiveMode(int fd, int& exclusive);
};

}  // namespace platform
