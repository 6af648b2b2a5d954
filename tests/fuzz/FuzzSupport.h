// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the libFuzzer harnesses: a check that stops the run with a readable report,
// a serial device whose reads follow events decoded from the fuzz input, and the virtual time and
// recorded boxes the code under test runs on.
//
// Event encoding (one event per read call of the code under test):
//   any byte but 0xFF       a 1-byte read that brings this byte; time moves by the byte time
//   0xFF 0x00               an empty read: the port's read time-out (1000 ms) passed with nothing
//   0xFF 0x01               a read call that fails
//   0xFF 0x02               a read that reports 2 bytes (one byte was asked for)
//   0xFF 0x03 p             an empty read that took (p + 1) * 100 ms (the thread stalled)
//   0xFF, any other byte    the data byte 0xFF; the following byte is decoded afresh
//   0xFF at the very end    an empty read
// Once the events run out, every read is an empty read of 1000 ms (a silent receiver).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/SerialDevice.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/posix/HostServices.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/VirtualClock.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what, const std::string& detail) {
    std::fprintf(stderr, "\n*** fuzz check failed at %s:%d: %s\n%s\n", file, line, what, detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                    \
    do {                                                                 \
        if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, #condition, (detail)); \
    } while (0)

inline std::string describe(const std::vector<testing_support::RecordedBox>& boxes) {
    std::string out = std::to_string(boxes.size()) + " box(es)";
    for (const auto& b : boxes)
        out += "\n  " + platform::quote(b.text) + " titled " + platform::quote(b.title) + " type " +
               std::to_string(b.type) + (b.owned ? " owned" : " unowned");
    return out;
}

// Reads the input front to back; past the end every read gives 0.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    const uint8_t* rest() const { return data_ + pos_; }
    size_t restSize() const { return size_ - pos_; }
    void skip(size_t n) { pos_ += n < restSize() ? n : restSize(); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct ReadEvent {
    enum class Kind { Data, Empty, Fail, Two };
    Kind kind = Kind::Empty;
    uint8_t byte = 0;
    uint32_t ms = 0;  // time the read takes
};

constexpr uint32_t PortReadTimeoutMs = 1000;

inline std::vector<ReadEvent> decodeEvents(const uint8_t* data, size_t size, uint32_t byteMs) {
    std::vector<ReadEvent> events;
    events.reserve(size);
    size_t i = 0;
    while (i < size) {
        const uint8_t b = data[i++];
        if (b != 0xFF) {
            events.push_back({ReadEvent::Kind::Data, b, byteMs});
            continue;
        }
        if (i == size) {
            events.push_back({ReadEvent::Kind::Empty, 0, PortReadTimeoutMs});
            continue;
        }
        switch (data[i]) {
        case 0x00: ++i; events.push_back({ReadEvent::Kind::Empty, 0, PortReadTimeoutMs}); break;
        case 0x01: ++i; events.push_back({ReadEvent::Kind::Fail, 0, 0}); break;
        case 0x02: ++i; events.push_back({ReadEvent::Kind::Two, 0, byteMs}); break;
        case 0x03: {
            ++i;
            const uint32_t p = i < size ? data[i++] : 0;
            events.push_back({ReadEvent::Kind::Empty, 0, (p + 1) * 100});
            break;
        }
        default: events.push_back({ReadEvent::Kind::Data, 0xFF, byteMs}); break;
        }
    }
    return events;
}

// The event after the script: silence.
inline ReadEvent eventAt(const std::vector<ReadEvent>& events, size_t index) {
    return index < events.size() ? events[index] : ReadEvent{ReadEvent::Kind::Empty, 0, PortReadTimeoutMs};
}

// A serial device that takes every setting and keeps the line settings and time-outs: the
// harnesses' ports differ only in their reads and writes.
class SettledSerialDevice : public platform::SerialDevice {
public:
    bool getLineSettings(platform::LineSettings& out) override {
        out = settings_;
        return true;
    }
    bool setLineSettings(const platform::LineSettings& settings) override {
        settings_ = settings;
        return true;
    }
    bool getTimeouts(platform::Timeouts& out) override {
        out = timeouts_;
        return true;
    }
    bool setTimeouts(const platform::Timeouts& timeouts) override {
        timeouts_ = timeouts;
        return true;
    }
    bool setQueueSizes(uint32_t, uint32_t) override { return true; }
    bool setEventMask(uint32_t) override { return true; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    bool discardQueues(bool, bool) override { return true; }

    const platform::Timeouts& timeouts() const { return timeouts_; }

private:
    platform::LineSettings settings_;
    platform::Timeouts timeouts_;
};

// A serial device whose reads follow the events; writes are taken whole and kept.
class ScriptedSerialDevice : public SettledSerialDevice {
public:
    // A runaway loop is a failure too: no call under test may need this many reads.
    static constexpr size_t MaxReads = 2'000'000;

    ScriptedSerialDevice(testing_support::VirtualClock& clock, const std::vector<ReadEvent>& events)
        : clock_(clock), events_(events) {}

    bool read(void* buffer, uint32_t count, uint32_t& bytesRead) override {
        bytesRead = 0;
        FUZZ_CHECK(count == 1, "a read asked for " + std::to_string(count) + " bytes; the readers take one byte a call");
        FUZZ_CHECK(reads_ < MaxReads, "runaway: more than " + std::to_string(MaxReads) + " reads");
        const ReadEvent event = eventAt(events_, reads_++);
        clock_.advanceMs(event.ms);
        switch (event.kind) {
        case ReadEvent::Kind::Data:
            *static_cast<uint8_t*>(buffer) = event.byte;
            bytesRead = 1;
            return true;
        case ReadEvent::Kind::Empty: return true;
        case ReadEvent::Kind::Fail: return false;
        case ReadEvent::Kind::Two:
            *static_cast<uint8_t*>(buffer) = '?';
            bytesRead = 2;
            return true;
        }
        return true;
    }

    bool write(const void* data, uint32_t count, uint32_t& bytesWritten) override {
        written_.append(static_cast<const char*>(data), count);
        bytesWritten = count;
        return true;
    }

    size_t reads() const { return reads_; }

private:
    testing_support::VirtualClock& clock_;
    const std::vector<ReadEvent>& events_;
    size_t reads_ = 0;
    std::string written_;
};

// Virtual time and recorded boxes as the services for one input; the host's come back after it.
struct VirtualServices {
    // The clock starts phaseMs into calendar second startSeconds and moves only with reads and sleeps.
    explicit VirtualServices(uint32_t startSeconds, uint64_t phaseMs = 0) : clock(startSeconds) {
        clock.setReadStepMs(0);
        clock.advanceMs(phaseMs);
        install(nullptr);
    }
    ~VirtualServices() { platform::installHostServices(); }
    VirtualServices(const VirtualServices&) = delete;
    VirtualServices& operator=(const VirtualServices&) = delete;

    // Adds a serial service (null: the host's).
    void install(platform::SerialPorts* serial) {
        platform::Services services;
        services.serial = serial;
        services.clock = &clock;
        services.messageBoxes = &boxes;
        platform::installHostServices(services);
    }

    testing_support::VirtualClock clock;
    testing_support::RecordingMessageBoxes boxes;
};

// 64-bit milliseconds from the calendar's origin: the seconds clock the model reads, without the
// 32-bit wrap the code under test must survive.
struct ModelClock {
    uint64_t originMs;  // calendar milliseconds at virtual time 0
    uint64_t nowMs = 0;
    uint64_t seconds() const { return (originMs + nowMs) / 1000; }
};

}  // namespace fuzz
