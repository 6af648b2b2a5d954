// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/FakeSerialPorts.h"

#include <algorithm>
#include <cerrno>

namespace testing_support {

// One open connection to the fake port. Each method holds the ports' mutex while it touches the
// shared faults, receiver model and call log. The line settings and timeouts start at their
// defaults and belong to this connection alone.
class FakeSerialDevice : public platform::SerialDevice {
public:
    FakeSerialDevice(FakeSerialPorts& ports, int connection) : ports_(ports), connection_(connection) {}

    ~FakeSerialDevice() override {
        // Closing is logged first. Dropping the open count lets the next open succeed instead of
        // getting EBUSY. The receiver model then learns that the host side closed, at the current
        // virtual time.
        std::lock_guard lock(ports_.mutex_);
        record("close");
        --ports_.openCount_;
        ports_.receiver_->setHostPortOpen(false, now());
    }

    bool getLineSettings(platform::LineSettings& out) override {
        std::lock_guard lock(ports_.mutex_);
        // A hung-up device reports failure and leaves the caller's settings untouched.
        if (ports_.faults_.hangUp) return false;
        out = settings_;
        return true;
    }

    bool setLineSettings(const platform::LineSettings& s) override {
        std::lock_guard lock(ports_.mutex_);
        // The call is logged before the fault check, so a refused attempt still shows in calls()
        // with its rate.
        record("settings", s.baudRate);
        if (ports_.faults_.refuseSettings || ports_.faults_.hangUp) return false;
        settings_ = s;
        // These copies live on the ports object, so a test can still read the last applied rate
        // and settings after the device is closed.
        ports_.lastBaud_ = s.baudRate;
        ports_.lastSettings_ = s;
        return true;
    }

    bool getTimeouts(platform::Timeouts& out) override {
        std::lock_guard lock(ports_.mutex_);
        // The timeouts are copied out even when hung up; only the return value reports the
        // failure.
        out = timeouts_;
        return !ports_.faults_.hangUp;
    }

    bool setTimeouts(const platform::Timeouts& t) override {
        std::lock_guard lock(ports_.mutex_);
        record("timeouts", t.readTotalConstantMs);
        if (ports_.faults_.refuseTimeouts || ports_.faults_.hangUp) return false;
        timeouts_ = t;
        ports_.lastTimeouts_ = t;
        return true;
    }

    bool setQueueSizes(uint32_t rx, uint32_t) override {
        std::lock_guard lock(ports_.mutex_);
        // Only the receive queue size is logged; the transmit size is ignored.
        record("queues", rx);
        return !ports_.faults_.refuseQueues && !ports_.faults_.hangUp;
    }

    bool setEventMask(uint32_t mask) override {
        std::lock_guard lock(ports_.mutex_);
        record("events", mask);
        return !ports_.faults_.hangUp;
    }

    // Like a pseudo-terminal, the fake has no modem-control lines.
    bool setDtr(bool raised) override {
        std::lock_guard lock(ports_.mutex_);
        record("dtr", raised);
        return false;
    }
    bool setRts(bool raised) override {
        std::lock_guard lock(ports_.mutex_);
        record("rts", raised);
        return false;
    }

    bool discardQueues(bool transmit, bool receive) override {
        std::lock_guard lock(ports_.mutex_);
        // Both flags are packed into one value: transmit is 1 and receive is 2, so discarding both
        // logs 3.
        record("discard", (transmit ? 1u : 0u) | (receive ? 2u : 0u));
        // A receive discard drops the injected bytes and everything the receiver model has queued.
        // advanceTo runs first so that bytes due by now are included. The loop reads 256 bytes at
        // a time until hostRead returns 0.
        if (receive) {
            ports_.injected_.clear();
            uint8_t sink[256];
            ports_.receiver_->advanceTo(now());
            while (ports_.receiver_->hostRead(sink, sizeof sink, settings_.baudRate, now()) > 0) {
            }
        }
        return !ports_.faults_.hangUp;
    }

    // Emulates the port's read timeouts on virtual time. Each pass takes data under the lock, then
    // releases it before moving the clock 1 ms, so other threads can use the fake between passes.
    bool read(void* buffer, uint32_t count, uint32_t& bytesRead) override {
        bytesRead = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        const uint64_t start = now();
        // The timeouts are copied once, so a setTimeouts during this read does not change it.
        const platform::Timeouts t = timeouts_;
        // With an immediate-return interval and zero totals, the read ends after its first pass
        // with whatever was there, possibly 0 bytes.
        const bool immediate = t.readIntervalMs == platform::Timeouts::ReturnImmediately &&
                               t.readTotalPerByteMs == 0 && t.readTotalConstantMs == 0;
        // The total limit is per-byte times count plus the constant: 10 ms per byte, 100 bytes and
        // 500 ms give 1500 ms. Zero means no total limit, replaced by 24 hours of virtual time.
        uint64_t total = uint64_t{t.readTotalPerByteMs} * count + t.readTotalConstantMs;
        if (total == 0) total = 24ull * 3600 * 1000;  // "no limit" still ends in a test
        uint64_t lastByteAt = start;
        for (;;) {
            {
                std::lock_guard lock(ports_.mutex_);
                // A failed read logs, and leaves in bytesRead, the bytes already gathered.
                if (ports_.faults_.readFails || vanished()) {
                    record("read", bytesRead);
                    return false;
                }
                ports_.receiver_->advanceTo(now());
                // Injected bytes are taken ahead of anything the receiver model sends.
                size_t n = std::min<size_t>(count - bytesRead, ports_.injected_.size());
                std::copy_n(ports_.injected_.begin(), n, out + bytesRead);
                ports_.injected_.erase(0, n);
                // The receiver model is asked only for the room the injected bytes left.
                if (n < count - bytesRead)
                    n += ports_.receiver_->hostRead(out + bytesRead + n, count - bytesRead - n, settings_.baudRate, now());
                if (n > 0) lastByteAt = now();
                bytesRead += static_cast<uint32_t>(n);
                // The interval limit counts only after a first byte, measured from the last byte.
                // With an interval of 50 and a byte at 100 ms, the read returns at 151 ms, because
                // the test is strictly greater than the interval.
                const bool gapPassed = t.readIntervalMs != 0 && !immediate && bytesRead > 0 &&
                                       now() - lastByteAt > t.readIntervalMs;
                // A read ends with success when the buffer is full, on an immediate read, when the
                // total limit passes, or when the gap passes. On the total limit it can succeed
                // with 0 bytes.
                if (bytesRead == count || immediate || now() - start >= total || gapPassed) {
                    record("read", bytesRead);
                    return true;
                }
            }
            // This is what moves virtual time while a read waits.
            ports_.clock_.advanceMs(1);
        }
    }

    bool write(const void* data, uint32_t count, uint32_t& bytesWritten) override {
        // The hook runs after the lock is released, so it can call calls() or writes(). Those take
        // the same non-recursive mutex and would deadlock under it.
        const bool ok = writeLocked(data, count, bytesWritten);
        if (ports_.afterWrite_) ports_.afterWrite_();
        return ok;
    }

private:
    bool writeLocked(const void* data, uint32_t count, uint32_t& bytesWritten) {
        std::lock_guard lock(ports_.mutex_);
        bytesWritten = 0;
        if (ports_.faults_.writeFails || vanished()) {
            record("write", 0);
            return false;
        }
        uint32_t n = count;
        // A short write reports success with fewer bytes written than asked.
        if (ports_.faults_.shortWrite) n = std::min(n, *ports_.faults_.shortWrite);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The rate logged is this connection's current setting, which stays the default until a
        // setLineSettings succeeds.
        ports_.writes_.push_back({settings_.baudRate, std::vector<uint8_t>(bytes, bytes + n), now()});
        // Only the n bytes counted as written reach the receiver model.
        ports_.receiver_->hostWrite(bytes, n, settings_.baudRate, now());
        bytesWritten = n;
        record("write", n);
        return true;
    }

    uint64_t now() const { return ports_.clock_.nowMs(); }
    // The device counts as gone when the hangUp fault is set or when the receiver model asks for a
    // hang-up at this virtual time.
    bool vanished() const { return ports_.faults_.hangUp || ports_.receiver_->hangUpRequested(now()); }
    // Each call is logged with this connection's number and the current virtual time.
    void record(const char* what, uint32_t value = 0) { ports_.calls_.push_back({connection_, what, value, now()}); }

    FakeSerialPorts& ports_;
    int connection_;
    platform::LineSettings settings_;
    platform::Timeouts timeouts_;
};

// Each ports object builds its own receiver model from the options. The clock is held by reference
// and must outlive this object.
FakeSerialPorts::FakeSerialPorts(VirtualClock& clock, const sim::Options& receiver)
    : clock_(clock), receiver_(std::make_unique<sim::ReceiverModel>(receiver)) {}

FakeSerialPorts::~FakeSerialPorts() = default;

std::unique_ptr<platform::SerialDevice> FakeSerialPorts::open(const std::wstring& deviceName, uint32_t& errorCode) {
    std::lock_guard lock(mutex_);
    errorCode = 0;
    // Only "COM2:" exists. Other names and the openFails fault give ENOENT and are not counted as
    // attempts.
    if (deviceName != L"COM2:" || faults_.openFails) {
        errorCode = ENOENT;
        calls_.push_back({0, "open", errorCode, clock_.nowMs()});
        return nullptr;
    }
    ++openAttempts_;
    // Every attempt past the name check is counted, busy ones included. So refuseOpenAttempt 2
    // refuses only the second such attempt.
    const bool refusedThisOnce = faults_.refuseOpenAttempt && openAttempts_ == *faults_.refuseOpenAttempt;
    // One open at a time: a second open while a device still lives gets EBUSY. Refused opens are
    // logged with connection 0.
    if (openCount_ > 0 || heldExternally_ || refusedThisOnce) {
        errorCode = EBUSY;
        calls_.push_back({0, "open", errorCode, clock_.nowMs()});
        return nullptr;
    }
    ++openCount_;
    // Connection numbers keep rising across opens: 1, 2 and so on.
    const int connection = ++connections_;
    calls_.push_back({connection, "open", 0, clock_.nowMs()});
    receiver_->setHostPortOpen(true, clock_.nowMs());
    return std::make_unique<FakeSerialDevice>(*this, connection);
}

// Read consumes these bytes before anything from the receiver model, and a receive discard clears
// them.
void FakeSerialPorts::injectFromReceiver(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    injected_ += bytes;
}

// Returns a copy taken under the lock, so the log can be read while a device is still in use.
std::vector<SerialCall> FakeSerialPorts::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FakeSerialPorts::Written> FakeSerialPorts::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

}  // namespace testing_support
