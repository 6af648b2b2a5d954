// SPDX-License-Identifier: GPL-2.0-or-later
// A serial device on termios and poll: real UARTs, USB adapters and pseudo-terminals. The
// device's line settings, time-outs, modem lines and queues, on a tty that ExclusiveTty holds.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/SerialDevice.h"
#include "platform/posix/ExclusiveTty.h"
#include "platform/posix/TtyDriver.h"

namespace platform {

class TermiosSerialDevice : public SerialDevice {
public:
    // Which lines a settings word raises and lowers (TIOCM_* bits); a line in neither is left alone.
    struct ModemLines {
        int raise = 0;
        int lower = 0;
        bool operator==(const ModemLines&) const = default;
    };
    static ModemLines modemLinesFor(uint32_t flags);

    // Opens path for this program alone, as ExclusiveTty::open says (null and errorCode = errno
    // on failure, EBUSY when another opener holds it). driver: null for the real ioctls;
    // otherwise must outlive the device.
    static std::unique_ptr<TermiosSerialDevice> open(const std::string& path, uint32_t& errorCode,
                                                     TtyDriver* driver = nullptr);
    ~TermiosSerialDevice() override;

    bool getLineSettings(LineSettings& out) override;
    bool setLineSettings(const LineSettings& settings) override;
    bool getTimeouts(Timeouts& out) override;
    bool setTimeouts(const Timeouts& timeouts) override;
    bool setQueueSizes(uint32_t receiveBytes, uint32_t transmitBytes) override;
    bool setEventMask(uint32_t mask) override;
    bool setDtr(bool raised) override;
    bool setRts(bool raised) override;
    bool discardQueues(bool transmit, bool receive) override;
    bool read(void* buffer, uint32_t count, uint32_t& bytesRead) override;
    bool write(const void* data, uint32_t count, uint32_t& bytesWritten) override;
    bool bytesWaiting(uint32_t& count) override;

    // Maps a rate to its termios speed constant; 0 when termios has none.
    static speed_t speedFor(uint32_t baud);

private:
    explicit TermiosSerialDevice(std::unique_ptr<ExclusiveTty> tty);
    bool vanished() const { return tty_->gone(); }
    bool setModemLine(int line, bool raised);
    // After the bytes are queued: waits until the line took them or the deadline passed, and
    // takes back from bytesWritten what is still queued then (and is discarded).
    void drainOutput(const std::chrono::steady_clock::time_point* deadline, uint32_t& bytesWritten);

    std::unique_ptr<ExclusiveTty> tty_;
    int fd_;
    TtyDriver& driver_;
    bool outputFlowControl_ = false;  // CTS or XON/XOFF may hold output back: writes drain
    LineSettings settings_;
    bool settingsKnown_ = false;
    Timeouts timeouts_;
};

}  // namespace platform
