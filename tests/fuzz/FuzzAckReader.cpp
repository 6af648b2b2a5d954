// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer harness: ReceiveTargetResponse over a scripted serial device on virtual time,
// compared with a model of the acknowledgement rules written on std::string lines.
//
// Input: three header bytes, then read events (FuzzSupport.h).
//   header 0: bits 0-3 the limit in seconds (0 to 15), bit 4 the limit 60 instead;
//             bits 5-7 the time one data byte's read takes (0 to 7 ms)
//   header 1: where in the second the call starts (x 4 ms)
//   header 2: bit 0 a calendar about to wrap its 32 bits; bits 1 and 2 both set: no port
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/VirtualClock.h"
#include "updatetool/transfer/SRecordTransfer.h"

namespace {

using fuzz::ReadEvent;
using testing_support::RecordedBox;

struct Expected {
    int result = 0;
    size_t reads = 0;
    uint64_t endMs = 0;
    std::vector<RecordedBox> boxes;
};

RecordedBox box(const wchar_t* text, const wchar_t* title) { return RecordedBox{text, title, 0, false}; }

// An acknowledgement: the line (without its LF) ends in 'S', a code, one more character.
Expected model(const std::vector<ReadEvent>& events, uint32_t limit, bool havePort, fuzz::ModelClock clock) {
    Expected e;
    e.endMs = clock.nowMs;
    if (!havePort) {
        e.boxes.push_back(box(L"Cannot receive from UART", L"ReceiveTargetResponse"));
        return e;
    }
    const uint64_t start = clock.seconds();
    std::string line;
    for (size_t index = 0;; ++index) {
        const ReadEvent ev = fuzz::eventAt(events, index);
        ++e.reads;
        clock.nowMs += ev.ms;
        e.endMs = clock.nowMs;
        if (ev.kind == ReadEvent::Kind::Fail) {
            e.boxes.push_back(box(L"Cannot receive from UART", L"ReceiveTargetResponse"));
            return e;
        }
        if (ev.kind == ReadEvent::Kind::Two) {
            e.boxes.push_back(box(L"Incorrect reception from UART", L"ReceiveTargetResponse"));
            return e;
        }
        if (ev.kind == ReadEvent::Kind::Data) {
            if (ev.byte != '\n') {
                line += static_cast<char>(ev.byte);
                if (line.size() >= 300) line.erase();  // 300 characters without LF: thrown away
            } else {
                const std::string tail = line.size() >= 3 ? line.substr(line.size() - 3, 2) : std::string();
                if (tail == "S5" || tail == "SA") {
                    e.result = 1;
                    return e;
                }
                if (tail == "SE") {
                    e.boxes.push_back(box(L"Bad S-record transfer.Try Upload again.", L"Response"));
                    return e;
                }
                line.erase();
            }
        }
        if (clock.seconds() - start > limit) {
            e.result = 2;
            return e;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t h0 = in.byte();
    const uint8_t h1 = in.byte();
    const uint8_t h2 = in.byte();
    const uint32_t limit = (h0 & 0x10) ? 60 : (h0 & 0x0F);
    const uint32_t byteMs = h0 >> 5;
    const uint32_t phaseMs = h1 * 4u;
    const uint32_t startSeconds = (h2 & 0x01) ? 0xFFFFFFFCu : 1'700'000'000u;
    const bool havePort = (h2 & 0x06) != 0x06;
    const std::vector<ReadEvent> events = fuzz::decodeEvents(in.rest(), in.restSize(), byteMs);

    fuzz::VirtualServices services(startSeconds, phaseMs);
    testing_support::VirtualClock& clock = services.clock;
    fuzz::ScriptedSerialDevice port(clock, events);

    const int result = ReceiveTargetResponse(havePort ? &port : nullptr, limit);

    const Expected expected = model(events, limit, havePort, fuzz::ModelClock{uint64_t{startSeconds} * 1000, phaseMs});
    const auto shown = services.boxes.boxes();
    const auto what = [&] {  // built only when a check fails
        return "ReceiveTargetResponse(limit " + std::to_string(limit) + "): result " +
                             std::to_string(result) + " (model " + std::to_string(expected.result) + "), reads " +
                             std::to_string(port.reads()) + " (model " + std::to_string(expected.reads) + "), end " +
                             std::to_string(clock.nowMs()) + " ms (model " + std::to_string(expected.endMs) +
                             "), shown " + fuzz::describe(shown) + "\nmodel " + fuzz::describe(expected.boxes);
    };

    FUZZ_CHECK(result == expected.result, what());
    FUZZ_CHECK(port.reads() == expected.reads, what());
    FUZZ_CHECK(clock.nowMs() == expected.endMs, what());
    FUZZ_CHECK(shown == expected.boxes, what());
    FUZZ_CHECK(shown.size() <= 1, what());
    return 0;
}
