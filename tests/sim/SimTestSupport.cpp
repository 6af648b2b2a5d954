// SPDX-License-Identifier: GPL-2.0-or-later
#include "SimTestSupport.h"

#include "receiver-sim/Nmea.h"
#include "receiver-sim/SirfBinary.h"

namespace simtest {

// Copies the characters byte for byte, so a string literal's text, with its CR LF, becomes exactly
// the bytes written on the line.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The messages are fixed byte sequences, and tests compare traces and replies against them, so
// changing one byte changes what those tests send and expect.
const Bytes BinaryModeSentence = bytesOf("$PSRF100,0,38400,8,1,0*3C\r\n");
const Bytes FlashUpdateFrame = {0xA0, 0xA2, 0x00, 0x01, 0x94, 0x00, 0x94, 0xB0, 0xB3};
const Bytes BootCommandFrame = {0xA0, 0xA2, 0x00, 0x02, 0x53, 0x02, 0x00, 0x55, 0xB0, 0xB3};
const Bytes SwitchToNmeaFrame = {0xA0, 0xA2, 0x00, 0x18, 0x81, 0x02, 0x01, 0x01, 0x00, 0x01, 0x05, 0x01,
                                 0x05, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,
                                 0x00, 0x01, 0x12, 0xC0, 0x01, 0x6A, 0xB0, 0xB3};
const Bytes RmcRateSentence = bytesOf("$PSRF103,4,0,1,1*21\r\n");
const Bytes NavInitSentence = bytesOf("$PSRF101,-2686700,-4304200,3851624,75000,497260,921,12,8*29\r\n");

// Takes the 24 bytes between the 4-byte head and the 4-byte tail of the 32-byte frame and
// overwrites the last two with the rate, high byte first; frame() then adds head, checksum and
// tail again. Only the low 16 bits of baud are kept, so 12345 gives 0x30 0x39.
Bytes switchToNmeaFrameAt(uint32_t baud) {
    Bytes payload(SwitchToNmeaFrame.begin() + 4, SwitchToNmeaFrame.begin() + 28);
    payload[22] = static_cast<uint8_t>(baud >> 8);
    payload[23] = static_cast<uint8_t>(baud);
    return sim::SirfBinaryParser::frame(payload);
}

Bytes uploadOf(const Bytes& image) {
    const uint32_t n = static_cast<uint32_t>(image.size());
    Bytes upload;
    upload.reserve(image.size() + 10);
    // The six header bytes are 'S', a zero, then the image length big-endian. A 3-byte image gives
    // S 00 00 00 00 03, then the image, then four zero bytes: 13 bytes in all, which is why
    // reserve adds 10.
    for (uint8_t b : {uint8_t{'S'}, uint8_t{0x00}, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                      static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)})
        upload.push_back(b);
    upload.insert(upload.end(), image.begin(), image.end());
    upload.insert(upload.end(), 4, 0x00);
    return upload;
}

// Each write is stamped with the host's current rate and virtual time. No time passes, so several
// writes in a row land on the same millisecond.
void VirtualHost::write(const Bytes& bytes) { model_.hostWrite(bytes.data(), bytes.size(), baud, now_); }

// Drains everything readable at the current time, then steps 10 ms, clamped to the end, so the
// last read happens exactly at now_ + ms. runFor(25) from 0 reads at 0, 10, 20 and 25, and
// runFor(0) reads once without moving the clock.
std::string VirtualHost::runFor(uint64_t ms) {
    std::string got;
    const uint64_t end = now_ + ms;
    uint8_t buffer[4096];
    for (;;) {
        size_t n;
        while ((n = model_.hostRead(buffer, sizeof buffer, baud, now_)) > 0) got.append(buffer, buffer + n);
        if (now_ >= end) break;
        now_ = std::min(end, now_ + 10);
    }
    return got;
}

// Reads one byte at a time so that bytes after the LF stay in the model for the next call.
// partial_ keeps a line cut off by a time-out, so a later call completes it instead of losing its
// start.
std::string VirtualHost::readLine(uint64_t limitMs) {
    const uint64_t end = now_ + limitMs;
    uint8_t byte;
    for (;;) {
        while (model_.hostRead(&byte, 1, baud, now_) == 1) {
            partial_.push_back(static_cast<char>(byte));
            if (byte == '\n') {
                std::string line;
                line.swap(partial_);
                return line;
            }
        }
        if (now_ >= end) return "";
        now_ = std::min(end, now_ + 10);
    }
}

// Example: a, LF, b, c, LF, d gives two entries, "a" and "bc", each with its LF; the trailing d is
// not returned.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            lines.push_back(bytes.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    return lines;
}

bool isValidNmeaLine(const std::string& line) {
    // Fewer than 6 characters, or no CR LF at the end, is rejected at once. The parser gets the
    // line without its CR LF and decides whether the rest is valid.
    if (line.size() < 6 || line.compare(line.size() - 2, 2, "\r\n") != 0) return false;
    return sim::nmea::parse(std::string_view(line).substr(0, line.size() - 2)).has_value();
}

bool isVersionLine(const std::string& line) {
    // Only the LF is cut here, so the text passed on still ends in CR.
    return sim::nmea::isVersionLineByToolRules(std::string_view(line).substr(0, line.size() - 1));
}

std::string versionTextOf(const std::string& line) {
    // The colon is searched from index 10 on. With the colon at 12 and the next dash at 20, the
    // result is characters 13 to 19.
    const size_t colon = line.find(':', 10);
    if (colon == std::string::npos) return "";
    const size_t dash = line.find('-', colon + 1);
    if (dash == std::string::npos) return "";
    return line.substr(colon + 1, dash - colon - 1);
}

std::string buildOf(const std::string& line) {
    // All three searches run before the check. A missing colon makes colon + 1 wrap to 0, so the
    // dash search starts at the beginning, but the combined check still returns an empty string.
    const size_t colon = line.find(':', 10);
    const size_t dash = line.find('-', colon + 1);
    const size_t star = line.find('*', dash + 1);
    if (colon == std::string::npos || dash == std::string::npos || star == std::string::npos) return "";
    return line.substr(dash + 1, star - dash - 1);
}

std::vector<std::string> runUpdateTransfer(VirtualHost& host, const Bytes& loader,
                                           const std::vector<std::string>& records) {
    // Each baud change applies to the next writes and reads. The waits give the model virtual time
    // to act on one message before the next arrives: two binary-mode sentences at 4800, the two
    // frames at 38400, then the loader upload at 115200.
    host.setPortOpen(true);
    host.baud = 4800;
    host.write(BinaryModeSentence);
    host.wait(2000);
    host.write(BinaryModeSentence);
    host.wait(4000);
    host.baud = 38400;
    host.wait(1000);
    host.write(FlashUpdateFrame);
    host.wait(5000);
    host.write(BootCommandFrame);
    host.wait(5000);
    host.baud = 115200;
    host.write(uploadOf(loader));
    host.wait(5000);
    std::vector<std::string> answers;
    for (const std::string& record : records) {
        host.write(record);
        // A record whose second character is 7 or 9 is an S-record end record. It is sent, no
        // answer is awaited, and the transfer ends.
        if (record[1] == '7' || record[1] == '9') break;
        const std::string answer = host.readLine(60'000);
        answers.push_back(answer);
        // A time-out stores an empty answer and stops the loop. Otherwise the loop goes on only
        // while the fourth character from the end is S and the third is not E, which are the two
        // characters before a CR LF ending.
        if (answer.size() < 4 || answer[answer.size() - 4] != 'S' || answer[answer.size() - 3] == 'E') break;
    }
    return answers;
}

bool returnToNmea(VirtualHost& host, uint32_t baud, std::string* versionLine) {
    // Closing first and waiting lets the model see the port drop before it is reopened at the rate
    // being tried.
    host.setPortOpen(false);
    host.wait(2000);
    host.baud = baud;
    host.setPortOpen(true);  // the CSerialLink connection
    host.wait(2000);
    host.write(SwitchToNmeaFrame);
    host.wait(2000);
    // The switch is sent at the trial rate. The reply is looked for only after reopening at 4800,
    // and non-version lines are skipped for up to 10 s.
    host.setPortOpen(false);
    host.baud = 4800;
    host.setPortOpen(true);  // GpsPort
    const std::string line = host.readLineUntil(10'000, [](const std::string& l) { return isVersionLine(l); });
    if (versionLine) *versionLine = line;
    return !line.empty();
}

}  // namespace simtest
