// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer harness: TransmitS_Record (looped, and through TransmitS_RecordFile) reading a file
// that holds the fuzz input, over a port that answers each written record as the input chooses.
// Compared with a model of the record layout written on std::string: the result, every box, the
// bytes on the wire (one write per record, each exactly the record the file held), the count
// each call reports, the reads, the time and the percentage on the status line.
//
// Input: three header bytes, the answer choices, then the file's content.
//   header 0: bit 0 TransmitS_Record in a loop (else TransmitS_RecordFile with its limit of 60 s);
//             bits 1-2 the loop's limit in seconds (0 to 3); bits 3-5: 6 = the file's reads fail
//             from read call k on, 7 = read call k moves one byte less, other values no fault
//   header 1: k (0 to 63); the value 0xFF: no file; 0xFE: no port
//   header 2: the number of choice bytes (0 to 63) that follow; one choice per record written,
//             then every record is accepted with "SA" CR LF
// A choice, modulo 8: 0 "SA\r\n", 1 "S5\r\n", 2 "SE\r\n", 3 silence, 4 the write fails,
// 5 half the record is written, 6 junk in front of "S5\r\n", 7 lines that are not
// acknowledgements, then "SA\r\n".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/MemoryFiles.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/VirtualClock.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/transfer/SRecordTransfer.h"

namespace {

using testing_support::RecordedBox;

enum Choice { AcceptSA, AcceptS5, Refuse, Silence, WriteFails, HalfWritten, JunkThenS5, IgnoredThenSA };

const char* answerOf(Choice c) {
    switch (c) {
    case AcceptSA: return "SA\r\n";
    case AcceptS5: return "S5\r\n";
    case Refuse: return "SE\r\n";
    case JunkThenS5: return "$GPGGA,12\x01\xA0S3xS5\r\n";
    case IgnoredThenSA: return "S3\r\nOK\r\n\r\n\n\rSE?\r\nSAB\r\nSA\r\n";
    default: return "";
    }
}

struct Choices {
    std::vector<uint8_t> bytes;
    size_t next = 0;
    Choice take() { return next < bytes.size() ? static_cast<Choice>(bytes[next++] % 8) : AcceptSA; }
};

// The port: a write takes the record (or half, or fails) as the next choice says and queues the
// choice's answer; a read brings the next answer byte at once, or waits out the read time-out.
class AnsweringPort : public fuzz::SettledSerialDevice {
public:
    AnsweringPort(testing_support::VirtualClock& clock, Choices choices) : clock_(clock), choices_(std::move(choices)) {}

    bool read(void* buffer, uint32_t count, uint32_t& bytesRead) override {
        bytesRead = 0;
        FUZZ_CHECK(count == 1, "an acknowledgement read asked for " + std::to_string(count) + " bytes");
        FUZZ_CHECK(++reads_ < fuzz::ScriptedSerialDevice::MaxReads, "runaway reads");
        if (answer_.empty()) {
            clock_.advanceMs(fuzz::PortReadTimeoutMs);
            return true;
        }
        *static_cast<uint8_t*>(buffer) = answer_.front();
        answer_.pop_front();
        bytesRead = 1;
        return true;
    }

    bool write(const void* data, uint32_t count, uint32_t& bytesWritten) override {
        bytesWritten = 0;
        FUZZ_CHECK(count <= RecordBufferBytes, "a write of " + std::to_string(count) + " bytes, beyond the record buffer");
        const Choice choice = choices_.take();
        if (choice == WriteFails) return false;
        const uint32_t moved = choice == HalfWritten ? count / 2 : count;
        writes.emplace_back(static_cast<const char*>(data), moved);
        bytesWritten = moved;
        answer_.clear();
        for (const char* p = answerOf(choice); *p; ++p) answer_.push_back(static_cast<uint8_t>(*p));
        return true;
    }

    std::vector<std::string> writes;
    size_t reads() const { return reads_; }

private:
    testing_support::VirtualClock& clock_;
    Choices choices_;
    std::deque<uint8_t> answer_;
    size_t reads_ = 0;
};

// ---- the model ----

int hexValue(char c) {
    static const std::string upper = "0123456789ABCDEF", lower = "0123456789abcdef";
    size_t at = upper.find(c);
    if (at == std::string::npos) at = lower.find(c);
    return at == std::string::npos || c == '\0' ? 0 : static_cast<int>(at);
}

struct FileFault {
    enum Kind { None, FailFrom, ShortAt } kind = None;
    uint32_t call = 0;
};

struct RecordOutcome {
    int result = 0;
    bool wrote = false;      // the write call was made: bytesSent was set
    uint32_t bytesSent = 0;
};

class Model {
public:
    Model(std::string file, Choices choices, FileFault fault, bool haveFile, bool havePort)
        : file_(std::move(file)), choices_(std::move(choices)), fault_(fault), haveFile_(haveFile), havePort_(havePort) {}

    RecordOutcome record(uint32_t limitSeconds) {
        RecordOutcome out;
        if (!haveFile_) return failure(out, L"Cannot read file");
        const size_t begin = pos_;
        uint32_t got = 0;
        if (!readFile(4, got)) return failure(out, L"Cannot receive from file");
        if (got != 4) return failure(out, L"Incorrect reception from file");
        const int count = hexValue(file_[begin + 2]) * 16 + hexValue(file_[begin + 3]);
        if (count > 0x93) return failure(out, L"*Incorrect reception from file");
        const uint32_t body = 2u * static_cast<uint32_t>(count + 1);
        if (!readFile(body, got)) return failure(out, L"*Cannot receive from file");
        if (got != body) return failure(out, L"*Incorrect reception from file");
        const std::string record = file_.substr(begin, 4 + body);

        out.wrote = true;
        if (!havePort_) return failure(out, L"Cannot transmit to UART");
        const Choice choice = choices_.take();
        if (choice == WriteFails) return failure(out, L"Cannot transmit to UART");
        const size_t moved = choice == HalfWritten ? record.size() / 2 : record.size();
        writes.push_back(record.substr(0, moved));
        out.bytesSent = static_cast<uint32_t>(moved);
        if (choice == HalfWritten) return failure(out, L"Incorrect transmission to UART");
        if (record[1] == '7' || record[1] == '9') {
            out.result = 2;
            return out;
        }
        switch (choice) {
        case AcceptSA: case AcceptS5: case JunkThenS5: case IgnoredThenSA:
            reads += std::string(answerOf(choice)).size();
            out.result = 1;
            return out;
        case Refuse:
            reads += 4;
            boxes.push_back(RecordedBox{L"Bad S-record transfer.Try Upload again.", L"Response", 0, false});
            return out;
        default:  // silence: one empty read a second until more than the limit has passed
            reads += limitSeconds + 1;
            nowMs += uint64_t{limitSeconds + 1} * fuzz::PortReadTimeoutMs;
            return out;
        }
    }

    std::vector<std::string> writes;
    std::vector<RecordedBox> boxes;
    size_t reads = 0;
    uint64_t nowMs = 0;

private:
    RecordOutcome failure(RecordOutcome out, const wchar_t* text) {
        boxes.push_back(RecordedBox{text, L"TransmitS_Record", 0, false});
        out.result = 0;
        return out;
    }

    bool readFile(uint32_t want, uint32_t& got) {
        const uint32_t call = fileCalls_++;
        got = 0;
        if (fault_.kind == FileFault::FailFrom && call >= fault_.call) return false;
        got = static_cast<uint32_t>(std::min<size_t>(want, file_.size() - pos_));
        if (fault_.kind == FileFault::ShortAt && call == fault_.call && got > 0) --got;
        pos_ += got;
        return true;
    }

    std::string file_;
    Choices choices_;
    FileFault fault_;
    bool haveFile_, havePort_;
    size_t pos_ = 0;
    uint32_t fileCalls_ = 0;
};

std::string joined(const std::vector<std::string>& writes) {
    std::string out;
    for (const auto& w : writes) out += "\n  write " + platform::quote(w);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t h0 = in.byte();
    const uint8_t h1 = in.byte();
    const uint8_t h2 = in.byte();
    const bool loop = h0 & 0x01;
    const uint32_t loopLimit = (h0 >> 1) & 0x03;
    FileFault fault;
    if (((h0 >> 3) & 0x07) == 6) fault = {FileFault::FailFrom, h1 & 0x3Fu};
    if (((h0 >> 3) & 0x07) == 7) fault = {FileFault::ShortAt, h1 & 0x3Fu};
    const bool haveFile = h1 != 0xFF;
    const bool havePort = h1 != 0xFE;
    Choices choices;
    const size_t choiceCount = std::min<size_t>(h2 % 64, in.restSize());
    choices.bytes.assign(in.rest(), in.rest() + choiceCount);
    in.skip(choiceCount);
    const std::string content(reinterpret_cast<const char*>(in.rest()), in.restSize());

    fuzz::VirtualServices services(1'700'000'000u);
    testing_support::VirtualClock& clock = services.clock;

    testing_support::MemoryFileFaults faults;
    if (fault.kind == FileFault::FailFrom) faults.readFailsFrom = fault.call;
    if (fault.kind == FileFault::ShortAt) faults.shortReadAt = fault.call;
    auto file = haveFile ? std::make_unique<testing_support::MemoryFile>(content, faults) : nullptr;
    auto port = std::make_unique<AnsweringPort>(clock, choices);
    AnsweringPort* portView = port.get();
    Model model(content, choices, fault, haveFile, havePort);

    std::string what;  // the story so far, for a report; built only when a check fails
    if (loop) {
        // TransmitS_Record as a caller loops it, with a small limit.
        for (int records = 0;; ++records) {
            FUZZ_CHECK(records <= static_cast<int>(content.size()), "more records than the file has bytes");
            uint32_t bytesSent = 0xDEADBEEF;
            const int r = TransmitS_Record(file.get(), havePort ? portView : nullptr, bytesSent, loopLimit);
            const RecordOutcome expected = model.record(loopLimit);
            const auto recordWhat = [&] {
                return "record " + std::to_string(records + 1) + ": result " + std::to_string(r) + " (model " +
                       std::to_string(expected.result) + "), bytesSent " + std::to_string(bytesSent) + " (model " +
                       (expected.wrote ? std::to_string(expected.bytesSent) : std::string("unchanged")) + ")";
            };
            FUZZ_CHECK(r == expected.result, recordWhat());
            FUZZ_CHECK(bytesSent == (expected.wrote ? expected.bytesSent : 0xDEADBEEF), recordWhat());
            if (r != 1) {
                what = "after record " + std::to_string(records + 1);
                break;
            }
        }
    } else {
        // The whole file as the worker sends it, through firmwareFile and GpsPort.
        firmwareFile = std::move(file);
        GpsPort.handle = havePort ? std::move(port) : nullptr;
        statusText.Set(L"");
        statusDirty = 0;
        const int r = TransmitS_RecordFile();
        std::wstring status = L"Transmitting target S-records file..";
        uint64_t sent = 0, last = 0;
        RecordOutcome expected = model.record(AckLimitSeconds);
        sent = expected.bytesSent;
        while (expected.result == 1) {
            const uint64_t percent = sent * 100 / content.size();
            if (percent > last) {
                status = std::to_wstring(percent) + L"%";
                last = percent;
            }
            const RecordOutcome next = model.record(AckLimitSeconds);
            if (next.wrote) sent += next.bytesSent;
            expected = next;
        }
        const auto fileWhat = [&] {
            return "TransmitS_RecordFile: result " + std::to_string(r) + " (model " + std::to_string(expected.result) +
                   "), status " + platform::quote(statusText.Get()) + " (model " + platform::quote(status) + ")";
        };
        FUZZ_CHECK(r == expected.result, fileWhat());
        FUZZ_CHECK(r == 0 || r == 2, fileWhat());
        FUZZ_CHECK(statusText.Get() == status && statusDirty == 1, fileWhat());
        what = "TransmitS_RecordFile";
    }

    const auto shown = services.boxes.boxes();
    const auto endWhat = [&] {
        return what + "\nshown " + fuzz::describe(shown) + "\nmodel " + fuzz::describe(model.boxes) + "\nwire:" +
               joined(portView->writes) + "\nmodel's wire:" + joined(model.writes) + "\nreads " +
               std::to_string(portView->reads()) + " (model " + std::to_string(model.reads) + "), time " +
               std::to_string(clock.nowMs()) + " ms (model " + std::to_string(model.nowMs) + ")";
    };
    FUZZ_CHECK(shown == model.boxes, endWhat());
    FUZZ_CHECK(shown.size() <= 1, endWhat());
    FUZZ_CHECK(portView->writes == model.writes, endWhat());
    FUZZ_CHECK(portView->reads() == model.reads, endWhat());
    FUZZ_CHECK(clock.nowMs() == model.nowMs, endWhat());
    // Never a byte the file did not hold: the wire is the file's bytes in order.
    size_t wireBytes = 0;
    for (const auto& w : portView->writes) {
        FUZZ_CHECK(content.compare(wireBytes, w.size(), w) == 0, endWhat());
        wireBytes += w.size();
    }
    FUZZ_CHECK(wireBytes <= content.size(), endWhat());

    firmwareFile.reset();
    GpsPort.handle.reset();
    return 0;
}
