// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/TracingSerialPorts.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <cstring>

#include "platform/DeviceNames.h"
#include "platform/Text.h"
#include "platform/posix/SerialTrace.h"

namespace platform {

namespace {

// Pads to at least four hex digits, so 17 reads as 0x0011; the 16-byte buffer holds "0x", eight
// digits and the terminator.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

char parityLetter(Parity parity) {
    switch (parity) {
        case Parity::None: return 'N';
        case Parity::Odd: return 'O';
        case Parity::Even: return 'E';
        case Parity::Mark: return 'M';
        case Parity::Space: return 'S';
    }
    // Reached only by a value outside the listed enumerators.
    return '?';
}

const char* stopBitsText(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::One: return "1";
        case StopBits::OneAndHalf: return "1.5";
        case StopBits::Two: return "2";
    }
    return "?";
}

// Empty when the inner device accepted the change, so a trace line carries a mark only on refusal.
std::string refused(bool ok) { return ok ? "" : " (refused)"; }

class TracingSerialDevice : public SerialDevice {
public:
    TracingSerialDevice(std::unique_ptr<SerialDevice> inner, std::shared_ptr<SerialTrace> trace, std::string name)
        : inner_(std::move(inner)), trace_(std::move(trace)), name_(std::move(name)) {
        // baud_ stays 0 when the inner device cannot report its settings; bytes are then traced
        // with rate 0 until the first accepted setLineSettings.
        LineSettings settings;
        if (inner_->getLineSettings(settings)) baud_ = settings.baudRate;
    }

    ~TracingSerialDevice() override {
        // Must run while inner_ still exists, since the drain reads through it; the closed note
        // comes after the reset, so it follows the inner device's close.
        drainUnread("close");
        inner_.reset();
        trace_->note(name_ + " closed");
    }

    bool getLineSettings(LineSettings& out) override { return inner_->getLineSettings(out); }

    bool setLineSettings(const LineSettings& s) override {
        // What came in at the old rate and waits unread keeps that rate when it is read later.
        uint32_t waiting = 0;
        // The waiting count is asked for only when the rate changes; with the same rate, or when
        // the count fails, nothing is recorded.
        const bool counted = s.baudRate != baud_ && inner_->bytesWaiting(waiting);
        const bool ok = inner_->setLineSettings(s);
        // A refused change leaves the old rate in force, so the waiting bytes need no separate
        // entry.
        if (ok && counted) {
            uint32_t earlier = 0;
            // Bytes already recorded under earlier rates are part of the waiting count; only the
            // excess is new. Example: 30 waiting, earlier_ holding 10 at 9600, current rate 19200:
            // one entry (20, 19200) is added.
            for (const auto& [count, baud] : earlier_) earlier += count;
            if (waiting > earlier) earlier_.push_back({waiting - earlier, baud_});
        }
        trace_->note(name_ + " settings " + std::to_string(s.baudRate) + " " + std::to_string(s.byteSize) +
                    parityLetter(s.parity) + stopBitsText(s.stopBits) + ", word " + hex(s.flags & LineFlag::Bits0To14) +
                    refused(ok));
        // Updated only on success, after the note, so the bytes traced next use the rate the line
        // actually has.
        if (ok) baud_ = s.baudRate;
        return ok;
    }

    bool getTimeouts(Timeouts& out) override { return inner_->getTimeouts(out); }

    bool setTimeouts(const Timeouts& t) override {
        const bool ok = inner_->setTimeouts(t);
        trace_->note(name_ + " time-outs (ms): read gap " +
                    (t.readIntervalMs == Timeouts::ReturnImmediately ? std::string("none, return at once")
                                                                     : std::to_string(t.readIntervalMs)) +
                    ", read " + std::to_string(t.readTotalPerByteMs) + " a byte + " +
                    std::to_string(t.readTotalConstantMs) + ", write " + std::to_string(t.writeTotalPerByteMs) +
                    " a byte + " + std::to_string(t.writeTotalConstantMs) + refused(ok));
        return ok;
    }

    bool setQueueSizes(uint32_t receiveBytes, uint32_t transmitBytes) override {
        return inner_->setQueueSizes(receiveBytes, transmitBytes);
    }
    bool setEventMask(uint32_t mask) override { return inner_->setEventMask(mask); }

    bool setDtr(bool raised) override {
        const bool ok = inner_->setDtr(raised);
        trace_->note(name_ + (raised ? " DTR on" : " DTR off") + (ok ? "" : " (refused: no modem lines)"));
        return ok;
    }

    bool setRts(bool raised) override {
        const bool ok = inner_->setRts(raised);
        trace_->note(name_ + (raised ? " RTS on" : " RTS off") + (ok ? "" : " (refused: no modem lines)"));
        return ok;
    }

    bool discardQueues(bool transmit, bool receive) override {
        // Runs before the inner discard, so the bytes it drops still reach the trace.
        if (receive) drainUnread("discard");
        // Cleared even when the drain stopped before the queue was empty, since the discard drops
        // those bytes and the counts would no longer match the queue.
        if (receive) earlier_.clear();
        const bool ok = inner_->discardQueues(transmit, receive);
        trace_->note(name_ + " discard" + (transmit ? " transmit" : "") + (transmit && receive ? " and" : "") +
                    (receive ? " receive" : "") + " queue" + (transmit && receive ? "s" : "") + refused(ok));
        return ok;
    }

    bool read(void* buffer, uint32_t count, uint32_t& bytesRead) override {
        const bool ok = inner_->read(buffer, count, bytesRead);
        // Traced even on failure, with whatever count the inner read reported.
        received(buffer, bytesRead);
        if (!ok) trace_->note(name_ + " read failed");
        return ok;
    }

    bool write(const void* data, uint32_t count, uint32_t& bytesWritten) override {
        const bool ok = inner_->write(data, count, bytesWritten);
        // Only the bytes the inner write took are traced, on failure as well.
        trace_->bytes(true, baud_, data, bytesWritten);
        if (!ok) trace_->note(name_ + " write failed after " + std::to_string(bytesWritten) + " of " +
                             std::to_string(count) + " bytes");
        else if (bytesWritten < count)
            trace_->note(name_ + " write gave up after " + std::to_string(bytesWritten) + " of " + std::to_string(count) +
                        " bytes");
        return ok;
    }

private:
    // Bytes read: those that came in before a change of rate at the rate they came in at.
    void received(const void* data, uint32_t count) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Example: earlier_ holds (5, 9600) and 8 bytes arrive: 5 are traced at 9600, the entry is
        // popped, and the other 3 are traced at baud_.
        while (count > 0 && !earlier_.empty()) {
            auto& [left, baud] = earlier_.front();
            const uint32_t taken = std::min(left, count);
            trace_->bytes(false, baud, bytes, taken);
            bytes += taken;
            count -= taken;
            left -= taken;
            if (left == 0) earlier_.pop_front();
        }
        trace_->bytes(false, baud_, bytes, count);
    }

    // What came in and was never read is on the wire too: it goes to the trace before the
    // discard or the close drops it, read without waiting.
    void drainUnread(const char* step) {
        Timeouts immediate;
        immediate.readIntervalMs = Timeouts::ReturnImmediately;
        Timeouts kept;
        // When the time-outs cannot be read or changed, nothing is drained and the device is left
        // as it was.
        if (!inner_->getTimeouts(kept) || !inner_->setTimeouts(immediate)) return;
        uint8_t buffer[512];
        size_t total = 0;
        // Bounded: a line that never stops must not hold the close.
        for (int round = 0; round < 128; ++round) {
            uint32_t got = 0;
            const bool ok = inner_->read(buffer, sizeof buffer, got);
            received(buffer, got);
            total += got;
            // A zero-byte read with the immediate time-out means the queue is empty.
            if (!ok || got == 0) break;
        }
        // Restores the caller's time-outs so the drain leaves no trace in the device's behaviour.
        inner_->setTimeouts(kept);
        if (total > 0)
            trace_->note(name_ + " " + std::to_string(total) + " bytes above came in and were not read before the " + step);
    }

    std::unique_ptr<SerialDevice> inner_;
    std::shared_ptr<SerialTrace> trace_;  // kept: a device may be closed at the program's exit
    const std::string name_;
    uint32_t baud_ = 0;
    std::deque<std::pair<uint32_t, uint32_t>> earlier_;  // unread bytes (count, rate) from before a rate change
};

}  // namespace

TracingSerialPorts::TracingSerialPorts(SerialPorts& inner, std::shared_ptr<SerialTrace> trace)
    : inner_(inner), trace_(std::move(trace)) {}

std::unique_ptr<SerialDevice> TracingSerialPorts::open(const std::wstring& deviceName, uint32_t& errorCode) {
    const std::string name = toUtf8(deviceName);
    auto device = inner_.open(deviceName, errorCode);
    // The path after the open: the first open may be the one that found the port.
    const std::string path = hostSerialPath(deviceName);
    if (!device) {
        // errorCode holds the errno the inner open reported, shown as text and as its number.
        trace_->note(name + " (" + path + ") did not open: " + std::strerror(static_cast<int>(errorCode)) + " (error " +
                    std::to_string(errorCode) + ")");
        return nullptr;
    }
    trace_->note(name + " opened (" + path + ")");
    // Each wrapped device shares the trace, so the trace outlives this service as long as a device
    // is open.
    return std::make_unique<TracingSerialDevice>(std::move(device), trace_, name);
}

// Passed through untraced.
void TracingSerialPorts::explainOpenFailure(const std::wstring& deviceName) { inner_.explainOpenFailure(deviceName); }

}  // namespace platform
