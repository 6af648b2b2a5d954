// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer harness: the simulated receiver's boot-mode loader upload and its S-record loader,
// through ReceiverModel (the path by which an end record commits the pending image to Flash),
// unpaced, the host's line at 115200. Compared with models written here: the upload framing on
// the whole byte string, and a strict S-record parser of its own.
//
// Input: one header byte, then the bytes the host writes.
//   header: bit 0 start with the loader running (else in boot mode's loader upload);
//           bit 1 refusals in the long form; bits 2-4 a record number (1 to 7) the loader
//           refuses whatever it holds (0: none)
// The bytes go to the receiver up to and including each LF at a time; what comes back is read
// after each piece, so every line's answer is known.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "receiver-sim/Flash.h"
#include "receiver-sim/ReceiverModel.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr uint32_t LoaderBaud = 115200;
constexpr size_t MaxLoaderImage = 1u << 20;
constexpr size_t MaxLineChars = 600;
constexpr uint64_t FlashBytes = 16u * 1024u * 1024u;

// ---- strict S-record parser ----

struct Parsed {
    char type = 0;
    uint64_t address = 0;
    std::string data;  // the data bytes, one char each
};

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;  // the project's loader takes both cases
    return -1;
}

// text: the record without CR LF. "S", type, then only pairs of hex digits: count, address,
// data, checksum; count = the bytes after it; checksum = ones' complement of the sum's low byte.
std::optional<Parsed> parseRecord(const std::string& text) {
    static const std::map<char, size_t> addressLength = {{'0', 2}, {'1', 2}, {'2', 3}, {'3', 4},
                                                         {'5', 2}, {'7', 4}, {'8', 3}, {'9', 2}};
    if (text.size() < 4 || text[0] != 'S') return std::nullopt;
    const auto kind = addressLength.find(text[1]);
    if (kind == addressLength.end()) return std::nullopt;
    if ((text.size() - 2) % 2 != 0) return std::nullopt;
    std::vector<unsigned> bytes;
    for (size_t i = 2; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<unsigned>(hi * 16 + lo));
    }
    const size_t after = bytes.size() - 1;
    if (bytes[0] != after) return std::nullopt;
    if (after < kind->second + 1) return std::nullopt;  // address and checksum at least
    unsigned sum = 0;
    for (size_t i = 0; i < after; ++i) sum += bytes[i];  // count, address, data
    if (((sum & 0xFF) ^ 0xFF) != bytes.back()) return std::nullopt;
    Parsed p;
    p.type = text[1];
    for (size_t i = 0; i < kind->second; ++i) p.address = p.address * 256 + bytes[1 + i];
    for (size_t i = 1 + kind->second; i < after; ++i) p.data.push_back(static_cast<char>(bytes[i]));
    return p;
}

// ---- the loader's rules ----

enum class Verdict { None, Accepted, Refused, End };

struct LoaderModel {
    int refuseRecord = 0;
    size_t records = 0;
    uint64_t nextAddress = 0;
    bool refused = false;
    std::string image;  // data bytes at their addresses, gaps 0xFF, up to the highest data byte
    bool ended = false;

    Verdict line(const std::string& text, size_t charsBeforeLf, bool& answerSA) {
        answerSA = false;
        if (text.empty() || text == "\r") return Verdict::None;
        ++records;
        if (charsBeforeLf > MaxLineChars) return refuse();
        if (text.back() != '\r') return refuse();
        if (refuseRecord > 0 && records == static_cast<size_t>(refuseRecord)) return refuse();
        const auto record = parseRecord(text.substr(0, text.size() - 1));
        if (!record) return refuse();
        switch (record->type) {
        case '1': case '2': case '3': {
            if (record->address < nextAddress) return refuse();
            const uint64_t end = record->address + record->data.size();
            if (end > FlashBytes) return refuse();
            if (!record->data.empty()) {
                if (image.size() < end) image.resize(end, '\xFF');
                image.replace(record->address, record->data.size(), record->data);
            }
            nextAddress = end;
            answerSA = true;
            return Verdict::Accepted;
        }
        case '7': case '8': case '9':
            if (refused || image.empty()) return refuse();
            ended = true;
            answerSA = record->type == '8';
            return Verdict::End;
        default:  // S0, S5
            answerSA = true;
            return Verdict::Accepted;
        }
    }

    Verdict refuse() {
        refused = true;
        return Verdict::Refused;
    }
};

// ---- the upload framing, on the whole byte string ----

struct UploadModel {
    bool complete = false;
    size_t imageBegin = 0, imageLength = 0;
    size_t loaderStarts = 0;  // index of the first byte the loader takes
};

UploadModel uploadOf(const std::string& bytes) {
    UploadModel m;
    size_t from = 0;
    for (;;) {
        // The header begins at the first 'S' directly followed by 0x00.
        size_t at = from;
        while (at + 1 < bytes.size() && !(bytes[at] == 'S' && bytes[at + 1] == '\0')) ++at;
        if (at + 6 > bytes.size()) return m;
        const auto u = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])); };
        const uint64_t length = u(at + 2) << 24 | u(at + 3) << 16 | u(at + 4) << 8 | u(at + 5);
        if (length == 0 || length > MaxLoaderImage) {
            from = at + 6;
            continue;
        }
        const size_t trailer = at + 6 + length;
        if (trailer + 4 > bytes.size()) return m;
        if (bytes.compare(trailer, 4, std::string(4, '\0')) != 0) {
            from = trailer + 4;
            continue;
        }
        m.complete = true;
        m.imageBegin = at + 6;
        m.imageLength = length;
        m.loaderStarts = trailer + 4;
        return m;
    }
}

std::string readAll(sim::ReceiverModel& receiver) {
    std::string out;
    uint8_t buffer[256];
    for (;;) {
        const size_t n = receiver.hostRead(buffer, sizeof buffer, LoaderBaud, 0);
        out.append(reinterpret_cast<const char*>(buffer), n);
        if (n < sizeof buffer) return out;
    }
}

std::string imageText(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t h = in.byte();
    const bool startRunning = h & 0x01;
    const bool longRefusal = h & 0x02;
    const int refuseRecord = (h >> 2) & 0x07;
    const std::string bytes(reinterpret_cast<const char*>(in.rest()), in.restSize());

    sim::Options options;
    options.startState = static_cast<uint32_t>(startRunning ? sim::Mode::LoaderRunning : sim::Mode::LoaderUpload);
    options.faults.longRefusal = longRefusal;
    options.faults.refuseRecord = refuseRecord;
    sim::ReceiverModel receiver(options);
    receiver.advanceTo(0);

    const UploadModel upload = startRunning ? UploadModel{true, 0, 0, 0} : uploadOf(bytes);
    LoaderModel loader;
    loader.refuseRecord = refuseRecord;
    const std::string refusal = longRefusal ? "SE:3 -- bad S-Record\r\n" : "SE\r\n";

    size_t at = 0;
    std::string line;         // what the loader has of the current line (at most 600 characters)
    size_t lineChars = 0;     // characters of the current line before its LF
    while (at < bytes.size()) {
        size_t lf = bytes.find('\n', at);
        const size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
        receiver.hostWrite(reinterpret_cast<const uint8_t*>(bytes.data() + at), end - at, LoaderBaud, 0);
        const std::string answer = readAll(receiver);

        // What the model expects of this piece: only bytes the running loader takes count.
        std::string expectedAnswer;
        std::string lastLine;  // the line this piece ended, as the loader has it
        Verdict verdict = Verdict::None;
        if (upload.complete && !loader.ended && end > upload.loaderStarts) {
            const size_t from = std::max(at, upload.loaderStarts);
            const size_t stop = lf == std::string::npos ? end : lf;
            line += bytes.substr(from, stop - from);
            lineChars += stop - from;
            if (lf != std::string::npos) {
                bool answerSA = false;
                const std::string text = line.substr(0, MaxLineChars);
                verdict = loader.line(text, lineChars, answerSA);
                lastLine = text;
                if (answerSA) expectedAnswer = "SA\r\n";
                if (verdict == Verdict::Refused) expectedAnswer = refusal;
                line.clear();
                lineChars = 0;
            }
        }
        const auto what = [&] {  // built only when a check fails
            return "piece at " + std::to_string(at) + ": " + platform::quote(bytes.substr(at, end - at)) +
                   "\nline " + std::to_string(loader.records) + " " + platform::quote(lastLine) + " verdict " +
                   std::to_string(static_cast<int>(verdict)) + "\nanswer " + platform::quote(answer) + " (model " +
                   platform::quote(expectedAnswer) + ")";
        };
        FUZZ_CHECK(answer == expectedAnswer, what());
        FUZZ_CHECK(receiver.flashCommits() == (loader.ended ? 1u : 0u), what());
        if (!answer.empty() && answer.rfind("SA", 0) == 0) {
            // Every accepted line is a record the strict parser decodes, CR LF after it.
            FUZZ_CHECK(lastLine.size() >= 5 && lastLine.back() == '\r' &&
                           parseRecord(lastLine.substr(0, lastLine.size() - 1)).has_value(),
                       what());
        }
        at = end;
    }

    // The upload: complete exactly when the framing says, holding the bytes after its header.
    if (!startRunning) {
        FUZZ_CHECK(receiver.loaderUploads() == (upload.complete ? 1u : 0u),
                   "uploads " + std::to_string(receiver.loaderUploads()) + " (model " +
                       std::to_string(upload.complete) + ")");
        if (upload.complete) {
            FUZZ_CHECK(imageText(receiver.loaderImage()) == bytes.substr(upload.imageBegin, upload.imageLength),
                       "the loader image is not the bytes after its header");
            FUZZ_CHECK(receiver.mode() == sim::Mode::LoaderRunning || loader.ended, "the loader does not run");
        } else {
            FUZZ_CHECK(receiver.mode() == sim::Mode::LoaderUpload, "the loader runs without a complete upload");
        }
    }
    // The flash: what the accepted data records held, committed by the end record.
    FUZZ_CHECK(receiver.flashCommits() == (loader.ended ? 1u : 0u), "commits");
    if (loader.ended) {
        FUZZ_CHECK(imageText(receiver.flashImage()) == loader.image,
                   "flash holds " + std::to_string(receiver.flashImage().size()) + " bytes, the records held " +
                       std::to_string(loader.image.size()));
    } else {
        FUZZ_CHECK(receiver.flashImage().empty(), "flash written without an end record");
        FUZZ_CHECK(imageText(receiver.pendingFlashImage()) == loader.image,
                   "pending image " + std::to_string(receiver.pendingFlashImage().size()) + " bytes, the records held " +
                       std::to_string(loader.image.size()));
    }
    FUZZ_CHECK(receiver.errors().empty(), "receiver errors");
    return 0;
}
