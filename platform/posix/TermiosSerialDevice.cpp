// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/TermiosSerialDevice.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct RateEntry {
    uint32_t baud;
    speed_t speed;
};

constexpr RateEntry rates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

uint32_t baudFor(speed_t speed) {
    for (const auto& r : rates)
        if (r.speed == speed) return r.baud;
    return 0;
}

// Milliseconds left until deadline, clamped for poll(); -1 when there is no deadline.
int msLeft(const SteadyClock::time_point* deadline) {
    if (!deadline) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// A pty has no modem lines: that refusal is the line's nature, not a failed setting.
bool noModemLines(int error) { return error == ENOTTY || error == EINVAL; }

}  // namespace

TermiosSerialDevice::ModemLines TermiosSerialDevice::modemLinesFor(uint32_t flags) {
    ModemLines lines;
    // DTR: 0 off, 1 on, 2 handshake (Linux has no DTR flow control: raised, the line is ready).
    switch ((flags & LineFlag::DtrControlMask) >> LineFlag::DtrControlShift) {
        case 0: lines.lower |= TIOCM_DTR; break;
        case 1:
        case 2: lines.raise |= TIOCM_DTR; break;
        default: break;
    }
    // RTS: 0 off, 1 on, 2 handshake (the kernel drives it under CRTSCTS; raised to start with),
    // 3 toggle (raised only while sending, which Linux cannot do: low at rest).
    switch ((flags & LineFlag::RtsControlMask) >> LineFlag::RtsControlShift) {
        case 0:
        case 3: lines.lower |= TIOCM_RTS; break;
        default: lines.raise |= TIOCM_RTS; break;
    }
    return lines;
}

speed_t TermiosSerialDevice::speedFor(uint32_t baud) {
    for (const auto& r : rates)
        if (r.baud == baud) return r.speed;
    return 0;
}

std::unique_ptr<TermiosSerialDevice> TermiosSerialDevice::open(const std::string& path, uint32_t& errorCode,
                                                               TtyDriver* driver) {
    auto tty = ExclusiveTty::open(path, errorCode, driver ? *driver : TtyDriver::real());
    if (!tty) return nullptr;
    return std::unique_ptr<TermiosSerialDevice>(new TermiosSerialDevice(std::move(tty)));
}

TermiosSerialDevice::TermiosSerialDevice(std::unique_ptr<ExclusiveTty> tty)
    : tty_(std::move(tty)), fd_(tty_->fd()), driver_(tty_->driver()) {}

TermiosSerialDevice::~TermiosSerialDevice() = default;

bool TermiosSerialDevice::getLineSettings(LineSettings& out) {
    termios tio{};
    if (vanished() || ::tcgetattr(fd_, &tio) != 0) return false;
    if (!settingsKnown_) {
        // First reading: what termios can tell, the rest as a freshly opened port has it.
        LineSettings s;
        s.flags = LineFlag::Binary;
        if (tio.c_iflag & INPCK) s.flags |= LineFlag::ParityCheck;
        if (tio.c_cflag & CRTSCTS) s.flags |= LineFlag::OutxCtsFlow;
        if (tio.c_iflag & IXON) s.flags |= LineFlag::OutX;
        if (tio.c_iflag & IXOFF) s.flags |= LineFlag::InX;
        switch (tio.c_cflag & CSIZE) {
            case CS5: s.byteSize = 5; break;
            case CS6: s.byteSize = 6; break;
            case CS7: s.byteSize = 7; break;
            default: s.byteSize = 8; break;
        }
        if (tio.c_cflag & PARENB)
            s.parity = (tio.c_cflag & CMSPAR) ? ((tio.c_cflag & PARODD) ? Parity::Mark : Parity::Space)
                                              : ((tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even);
        s.stopBits = (tio.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
        s.xonChar = static_cast<char>(tio.c_cc[VSTART]);
        s.xoffChar = static_cast<char>(tio.c_cc[VSTOP]);
        settings_ = s;
        settingsKnown_ = true;
    }
    out = settings_;
    out.baudRate = baudFor(::cfgetospeed(&tio));
    return true;
}

bool TermiosSerialDevice::setLineSettings(const LineSettings& s) {
    if (vanished()) return false;
    const speed_t speed = speedFor(s.baudRate);
    if (speed == 0 || s.byteSize < 5 || s.byteSize > 8 || s.stopBits == StopBits::OneAndHalf) return false;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return false;
    ExclusiveTty::makeRaw(tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= s.byteSize == 5 ? CS5 : s.byteSize == 6 ? CS6 : s.byteSize == 7 ? CS7 : CS8;
    switch (s.parity) {
        case Parity::None: break;
        case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
        case Parity::Even: tio.c_cflag |= PARENB; break;
        case Parity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.stopBits == StopBits::Two) tio.c_cflag |= CSTOPB;
    const uint32_t rtsControl = (s.flags & LineFlag::RtsControlMask) >> LineFlag::RtsControlShift;
    if ((s.flags & LineFlag::OutxCtsFlow) || rtsControl == 2) tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~(INPCK | IXON | IXOFF | IGNPAR | PARMRK);
    if (s.flags & LineFlag::ParityCheck) tio.c_iflag |= INPCK;
    if (s.flags & LineFlag::OutX) tio.c_iflag |= IXON;
    if (s.flags & LineFlag::InX) tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
    outputFlowControl_ = (tio.c_cflag & CRTSCTS) || (tio.c_iflag & IXON);
    // Linux raises DTR and RTS at every open; the record says what they must be.
    const ModemLines lines = modemLinesFor(s.flags);
    for (const auto& [raise, bits] : {std::pair{true, lines.raise}, std::pair{false, lines.lower}}) {
        if (bits != 0 && driver_.setModemBits(fd_, raise, bits) != 0 && !noModemLines(errno)) return false;
    }
    // What termios cannot express (DSR flow, error bytes, limits, other characters) stays in the record.
    settings_ = s;
    settingsKnown_ = true;
    return true;
}

bool TermiosSerialDevice::getTimeouts(Timeouts& out) {
    if (vanished()) return false;
    out = timeouts_;
    return true;
}

bool TermiosSerialDevice::setTimeouts(const Timeouts& timeouts) {
    if (vanished()) return false;
    timeouts_ = timeouts;
    return true;
}

bool TermiosSerialDevice::setQueueSizes(uint32_t receiveBytes, uint32_t transmitBytes) {
    // The kernel sizes its own tty buffers; a request is accepted as advice.
    return !vanished() && receiveBytes > 0 && transmitBytes > 0;
}

// Nothing here waits for port events (reads poll with their own deadlines): a mask is accepted
// while the device is there, and changes nothing.
bool TermiosSerialDevice::setEventMask(uint32_t /*mask*/) { return !vanished(); }

bool TermiosSerialDevice::setModemLine(int line, bool raised) {
    if (vanished()) return false;
    return driver_.setModemBits(fd_, raised, line) == 0;  // ENOTTY on a pty
}

bool TermiosSerialDevice::setDtr(bool raised) { return setModemLine(TIOCM_DTR, raised); }
bool TermiosSerialDevice::setRts(bool raised) { return setModemLine(TIOCM_RTS, raised); }

// Only what came in is discarded. A write here returns once the kernel holds its bytes, where
// the device's returned once its driver had handed them to the line: nothing of a finished write
// waits in a transmit queue to be discarded. TCOFLUSH would drop what the kernel still holds (on
// a pty too) and cut the end record of a transfer, since the port is closed right after it.
bool TermiosSerialDevice::discardQueues(bool /*transmit*/, bool receive) {
    if (vanished()) return false;
    return !receive || ::tcflush(fd_, TCIFLUSH) == 0;
}

bool TermiosSerialDevice::bytesWaiting(uint32_t& count) {
    int waiting = 0;
    count = 0;
    if (vanished() || ::ioctl(fd_, TIOCINQ, &waiting) != 0 || waiting < 0) return false;
    count = static_cast<uint32_t>(waiting);
    return true;
}

bool TermiosSerialDevice::read(void* buffer, uint32_t count, uint32_t& bytesRead) {
    bytesRead = 0;
    if (vanished()) return false;
    if (count == 0) return true;
    auto* out = static_cast<uint8_t*>(buffer);
    const Timeouts& t = timeouts_;
    const bool immediate = t.readIntervalMs == Timeouts::ReturnImmediately && t.readTotalPerByteMs == 0 &&
                           t.readTotalConstantMs == 0;
    const uint64_t totalMs = uint64_t{t.readTotalPerByteMs} * count + t.readTotalConstantMs;
    const auto start = SteadyClock::now();
    const auto totalDeadline = start + std::chrono::milliseconds(totalMs);
    const bool useInterval = t.readIntervalMs != 0 && t.readIntervalMs != Timeouts::ReturnImmediately;

    while (bytesRead < count) {
        // What is already waiting is taken without a poll: most bytes of an answer are.
        const ssize_t waiting = ::read(fd_, out + bytesRead, count - bytesRead);
        if (waiting > 0) {
            bytesRead += static_cast<uint32_t>(waiting);
            continue;
        }
        if (waiting < 0 && errno != EAGAIN && errno != EINTR) {
            tty_->markGone();  // EIO: the other end is gone
            return false;
        }
        // 0 is the end of the line only when poll says so below (a pty without its other end).
        int wait;
        if (immediate) {
            wait = 0;
        } else {
            SteadyClock::time_point deadline = totalDeadline;
            bool hasDeadline = totalMs != 0;
            if (useInterval && bytesRead > 0) {
                // After the first byte the gap limit also ends the read.
                auto gapDeadline = SteadyClock::now() + std::chrono::milliseconds(t.readIntervalMs);
                if (!hasDeadline || gapDeadline < deadline) deadline = gapDeadline;
                hasDeadline = true;
            }
            wait = msLeft(hasDeadline ? &deadline : nullptr);
        }
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) return true;  // timed out: a short count, not an error
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(fd_, out + bytesRead, count - bytesRead);
            if (n > 0) {
                bytesRead += static_cast<uint32_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // 0 bytes with the line ready, or EIO: the other end is gone.
            tty_->markGone();
            return false;
        }
        if (p.revents & POLLNVAL) return false;
    }
    return true;
}

bool TermiosSerialDevice::write(const void* data, uint32_t count, uint32_t& bytesWritten) {
    bytesWritten = 0;
    if (vanished()) return false;
    const auto* in = static_cast<const uint8_t*>(data);
    const uint64_t totalMs = uint64_t{timeouts_.writeTotalPerByteMs} * count + timeouts_.writeTotalConstantMs;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(totalMs);
    while (bytesWritten < count) {
        ssize_t n = ::write(fd_, in + bytesWritten, count - bytesWritten);
        if (n > 0) {
            bytesWritten += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            if (errno == EIO || errno == ENXIO || errno == ENODEV) tty_->markGone();
            return false;
        }
        pollfd p{fd_, POLLOUT, 0};
        int ready = ::poll(&p, 1, msLeft(totalMs ? &deadline : nullptr));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) break;  // gave up: the count written tells how far it got
        if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLOUT)) {
            tty_->markGone();
            return false;
        }
    }
    // Queued is not sent: when flow control can hold the line, the deadline covers the sending.
    if (outputFlowControl_ && bytesWritten > 0) drainOutput(totalMs ? &deadline : nullptr, bytesWritten);
    return true;
}

void TermiosSerialDevice::drainOutput(const SteadyClock::time_point* deadline, uint32_t& bytesWritten) {
    using std::chrono::microseconds;
    const uint32_t baud = settings_.baudRate ? settings_.baudRate : 9600;
    int before = 0;
    microseconds held(0);
    for (;;) {
        int queued = 0;
        if (driver_.outputQueued(fd_, queued) != 0 || queued <= 0) return;  // sent, or nothing to know
        if (deadline && SteadyClock::now() >= *deadline) {
            // Given up: what is still queued was not written, and must not go out later either.
            bytesWritten -= std::min(bytesWritten, static_cast<uint32_t>(queued));
            driver_.discardOutput(fd_);
            return;
        }
        // Look again when the queue could have gone at the line's rate (10 bits a byte); a queue
        // that did not move is held by the line (CTS low): look half as often each time.
        auto wait = microseconds(uint64_t{10'000'000} * static_cast<uint32_t>(queued) / baud);
        held = before != 0 && queued >= before ? std::max(held * 2, wait) : microseconds(0);
        before = queued;
        wait = std::clamp(std::max(wait, held), microseconds(100), microseconds(20'000));
        if (deadline) {
            wait = std::min(wait, std::chrono::duration_cast<microseconds>(*deadline - SteadyClock::now()) + microseconds(1));
        }
        std::this_thread::sleep_for(wait);
    }
}

}  // namespace platform
