// A serial device on termios and poll: real UARTs, USB adapters and pseudo-terminals.
#pragma once

#include <linux/serial.h>
#include <termios.h>

#include <chrono>
#include <string>

#include "platform/SerialDevice.h"

namespace platform {

class TermiosSerialDevice : public SerialDevice {
public:
    // The tty calls beyond termios, read and write: modem lines and the output queue. The
    // default makes the ioctls; a unit test stands in for a UART here, which a pty cannot be.
    class TtyDriver {
    public:
        virtual ~TtyDriver() = default;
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

    // Which lines a settings word raises and lowers (TIOCM_* bits); a line in neither is left alone.
    struct ModemLines {
        int raise = 0;
        int lower = 0;
        bool operator==(const ModemLines&) const = default;
    };
    static ModemLines modemLinesFor(uint32_t flags);

    // Opens path exclusively (TIOCEXCL and flock). Null and errorCode = errno on failure; EBUSY
    // when another opener holds it, by flock or by TIOCEXCL alone (which does not keep root out).
    // Asks the driver for low latency (ASYNC_LOW_LATENCY), and gives the flag back at close;
    // a driver without it is passed over in silence, any other refusal gets a line on stderr.
    // driver: null for the real ioctls; otherwise must outlive the device.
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
    TermiosSerialDevice(int fd, TtyDriver& driver);
    void requestLowLatency(const std::string& path);
    bool setModemLine(int line, bool raised);
    // After the bytes are queued: waits until the line took them or the deadline passed, and
    // takes back from bytesWritten what is still queued then (and is discarded).
    void drainOutput(const std::chrono::steady_clock::time_point* deadline, uint32_t& bytesWritten);

    int fd_;
    TtyDriver& driver_;
    bool outputFlowControl_ = false;  // CTS or XON/XOFF may hold output back: writes drain
    LineSettings settings_;
    bool settingsKnown_ = false;
    Timeouts timeouts_;
    bool vanished_ = false;  // the other end went away: every later call fails
    bool lowLatencyAdded_ = false;  // we set ASYNC_LOW_LATENCY: taken back at close
};

}  // namespace platform
