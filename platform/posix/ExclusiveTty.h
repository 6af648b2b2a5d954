// SPDX-License-Identifier: GPL-2.0-or-later
// A tty held for this program alone, from its open to its close: the open policy of the serial
// devices. It refuses a port that another opener holds, takes it raw with TIOCEXCL and flock,
// asks the driver for low latency, and gives back at close what it took.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix/TtyDriver.h"

namespace platform {

class ExclusiveTty {
public:
    // Opens path for reading and writing, raw from the first moment. Null and errorCode = errno on
    // failure; EBUSY when another opener holds it, by flock or by TIOCEXCL alone (which does not
    // keep root out). Asks the driver for low latency (ASYNC_LOW_LATENCY): a driver without it is
    // passed over in silence, any other refusal gets a line on stderr. driver must outlive the tty.
    static std::unique_ptr<ExclusiveTty> open(const std::string& path, uint32_t& errorCode, TtyDriver& driver);
    // Raw: no line discipline (it would turn LF into CR LF and eat bytes), the modem lines
    // ignored, and reads that return at once with what is there.
    static void makeRaw(termios& tio);
    // Gives the low-latency flag back (not to a device that is gone), then the tty.
    ~ExclusiveTty();
    ExclusiveTty(const ExclusiveTty&) = delete;
    ExclusiveTty& operator=(const ExclusiveTty&) = delete;

    int fd() const { return fd_; }
    TtyDriver& driver() const { return driver_; }
    // The other end went away (a pty master closed, an adapter pulled out): every later call on
    // the device fails, and nothing is given back to it.
    bool gone() const { return gone_; }
    void markGone() { gone_ = true; }

private:
    ExclusiveTty(int fd, TtyDriver& driver) : fd_(fd), driver_(driver) {}
    void requestLowLatency(const std::string& path);

    int fd_;
    TtyDriver& driver_;
    bool gone_ = false;
    bool lowLatencyAdded_ = false;  // we set ASYNC_LOW_LATENCY: taken back at close
};

}  // namespace platform
