// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer harness: ReadFirmwareVersion and PollVersionSentence on GpsPort over a scripted
// serial device on virtual time, compared with a model of the version-line rules written on
// std::string lines.
//
// Input: two header bytes, then read events (FuzzSupport.h).
//   header 0: bit 0 PollVersionSentence (else ReadFirmwareVersion); bit 1 a calendar about to
//             wrap its 32 bits; bits 2-4 all set: GpsPort not open; bits 5-7 the time one data
//             byte's read takes (0 to 7 ms)
//   header 1: where in the second the call starts (x 4 ms)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/VirtualClock.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/state/ProgramState.h"

namespace {

using fuzz::ReadEvent;

class OnePortService : public platform::SerialPorts {
public:
    OnePortService(testing_support::VirtualClock& clock, const std::vector<ReadEvent>& events)
        : clock_(clock), events_(events) {}
    std::unique_ptr<platform::SerialDevice> open(const std::wstring& name, uint32_t& errorCode) override {
        FUZZ_CHECK(name == L"COM2:", "GpsPort opened another device");
        errorCode = 0;
        auto device = std::make_unique<fuzz::ScriptedSerialDevice>(clock_, events_);
        last = device.get();
        return device;
    }
    fuzz::ScriptedSerialDevice* last = nullptr;

private:
    testing_support::VirtualClock& clock_;
    const std::vector<ReadEvent>& events_;
};

struct Expected {
    bool result = false;
    std::optional<std::wstring> version;  // set on success
    size_t reads = 0;
    uint64_t endMs = 0;
    bool readFailedBox = false;
};

// The rules, stated afresh: lines are std::strings without their LF; a line that reaches 300
// bytes without an LF is thrown away; "$M..." is the M form, "$" with "V" at index 9 the V form.
std::optional<std::string> versionOf(const std::string& line, bool poll) {
    if (line.empty() || line.front() != '$') return std::nullopt;
    const bool mForm = line.size() >= 2 && line[1] == 'M';
    const bool vForm = !mForm && line.size() >= 10 && line[9] == 'V';
    if (!mForm && !vForm) return std::nullopt;
    std::string text;
    if (poll || mForm) {
        text = line.substr(1);
    } else {
        const size_t colon = line.find(':', 10);
        if (colon == std::string::npos) return std::nullopt;  // not a version report: skipped
        const std::string after = line.substr(colon + 1);
        const size_t dash = after.find('-');
        if (dash != std::string::npos) {
            text = after.substr(0, dash);
        } else {
            text = after;  // to the line end, its CR excluded
            if (!text.empty() && text.back() == '\r') text.pop_back();
        }
    }
    return text;
}

std::wstring widen(const std::string& bytes) {
    std::wstring out;
    for (unsigned char c : bytes) out.push_back(static_cast<wchar_t>(c));
    return out;
}

Expected model(const std::vector<ReadEvent>& events, bool poll, bool portOpen, fuzz::ModelClock clock) {
    Expected e;
    e.endMs = clock.nowMs;
    if (!portOpen) return e;
    const uint64_t start = clock.seconds();
    std::string line;
    for (size_t index = 0;; ++index) {
        const ReadEvent ev = fuzz::eventAt(events, index);
        ++e.reads;
        clock.nowMs += ev.ms;
        e.endMs = clock.nowMs;
        if (ev.kind == ReadEvent::Kind::Fail || ev.kind == ReadEvent::Kind::Two) return e;
        if (ev.kind == ReadEvent::Kind::Data) {
            if (ev.byte == '\n') {
                if (auto version = versionOf(line, poll)) {
                    e.result = true;
                    e.version = widen(*version);  // one character per byte, 0x80 to 0xFF too
                    return e;
                }
                line.clear();
            } else {
                line.push_back(static_cast<char>(ev.byte));
                if (line.size() == 300) line.clear();
            }
        }
        if (clock.seconds() - start > 10) break;
    }
    e.readFailedBox = !poll;
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t h0 = in.byte();
    const uint8_t h1 = in.byte();
    const bool poll = h0 & 0x01;
    const uint32_t startSeconds = (h0 & 0x02) ? 0xFFFFFFFAu : 1'700'000'000u;
    const bool portOpen = (h0 & 0x1C) != 0x1C;
    const uint32_t byteMs = h0 >> 5;
    const uint32_t phaseMs = h1 * 4u;
    const std::vector<ReadEvent> events = fuzz::decodeEvents(in.rest(), in.restSize(), byteMs);

    fuzz::VirtualServices services(startSeconds, phaseMs);
    testing_support::VirtualClock& clock = services.clock;
    const testing_support::RecordingMessageBoxes& boxes = services.boxes;
    OnePortService ports(clock, events);
    services.install(&ports);

    GpsPort.handle.reset();
    if (portOpen) {
        OpenGpsPort(true);
        FUZZ_CHECK(GpsPort.handle && ports.last, "GpsPort did not open");
        FUZZ_CHECK(ports.last->timeouts().readTotalConstantMs == fuzz::PortReadTimeoutMs &&
                       ports.last->timeouts().readIntervalMs == 0 && ports.last->timeouts().readTotalPerByteMs == 0,
                   "GpsPort's read time-out is not the 1000 ms the events assume");
        FUZZ_CHECK(boxes.boxes().empty(), "opening GpsPort showed a box");
    }
    currentVersion = L"previous";

    const bool result = poll ? PollVersionSentence() : ReadFirmwareVersion();

    const Expected expected = model(events, poll, portOpen, fuzz::ModelClock{uint64_t{startSeconds} * 1000, phaseMs});
    const size_t reads = ports.last && portOpen ? ports.last->reads() : 0;
    const auto shown = boxes.boxes();
    // Built only when a check fails.
    const auto what = [&] {
        return std::string(poll ? "PollVersionSentence" : "ReadFirmwareVersion") +
                             ": result " + std::to_string(result) + " (model " + std::to_string(expected.result) +
                             "), reads " + std::to_string(reads) + " (model " + std::to_string(expected.reads) +
                             "), version " + platform::quote(currentVersion) + " (model " +
                             platform::quote(expected.version.value_or(L"previous")) + "), end " +
                             std::to_string(clock.nowMs()) + " ms (model " + std::to_string(expected.endMs) + "), " +
                             fuzz::describe(shown);
    };

    FUZZ_CHECK(result == expected.result, what());
    FUZZ_CHECK(currentVersion == expected.version.value_or(L"previous"), what());
    FUZZ_CHECK(reads == expected.reads, what());
    FUZZ_CHECK(clock.nowMs() == expected.endMs, what());
    if (expected.readFailedBox) {
        const testing_support::RecordedBox readFailed{L"Read Failed!", L"Message", 0x10, false};
        FUZZ_CHECK(shown.size() == 1 && shown[0] == readFailed, what());
    } else {
        FUZZ_CHECK(shown.empty(), what());
    }

    GpsPort.handle.reset();
    return 0;
}
