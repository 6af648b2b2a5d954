// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ReceiverTraffic.h"

namespace platform {

namespace {

constexpr size_t MaxSentence = 82;       // "$" to LF, as NMEA 0183 allows
constexpr size_t MaxSirfPayload = 1023;  // far above what a receiver sends in one frame
constexpr size_t Kept = MaxSirfPayload + 8;

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool addressCharacter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// text runs from "$" to just before the line end (CR or LF).
bool validSentence(const uint8_t* text, size_t length) {
    if (length < 6 || text[0] != '$') return false;
    const size_t star = length - 3;
    if (text[star] != '*') return false;
    size_t address = 1;
    while (address < star && addressCharacter(text[address])) ++address;
    if (address - 1 < 2 || address - 1 > 8 || (text[address] != ',' && address != star)) return false;
    uint8_t sum = 0;
    for (size_t i = 1; i < star; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
        sum ^= text[i];
    }
    const int high = hexValue(text[star + 1]), low = hexValue(text[star + 2]);
    return high >= 0 && low >= 0 && sum == ((high << 4) | low);
}

}  // namespace

bool sirfFrameEnds(const std::vector<uint8_t>& recent) {
    const size_t end = recent.size();  // one past the newest byte
    if (end < 8 || recent[end - 1] != 0xB3 || recent[end - 2] != 0xB0) return false;
    // Every "A0 A2" that a length field ties to this end.
    for (size_t start = end - 8 + 1; start-- > 0 && end - start <= Kept;) {
        if (recent[start] != 0xA0 || recent[start + 1] != 0xA2) continue;
        const size_t length = (size_t{recent[start + 2]} << 8) | recent[start + 3];
        if (length == 0 || length > MaxSirfPayload || start + 8 + length != end) continue;
        uint32_t sum = 0;
        for (size_t i = start + 4; i < start + 4 + length; ++i) sum += recent[i];
        const uint32_t stated = (uint32_t{recent[end - 4]} << 8) | recent[end - 3];
        if ((sum & 0x7FFF) == stated) return true;
    }
    return false;
}

ReceiverTraffic::Kind ReceiverTraffic::push(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count && found_ == Kind::None; ++i) {
        recent_.push_back(data[i]);
        if (recent_.size() > 2 * Kept) recent_.erase(recent_.begin(), recent_.end() - Kept);
        found_ = afterByte();
    }
    return found_;
}

ReceiverTraffic::Kind ReceiverTraffic::afterByte() {
    const size_t end = recent_.size();  // one past the newest byte
    const uint8_t last = recent_[end - 1];
    if (last == '\r' || last == '\n') {
        // The sentence's own text, before this line end (and a CR before an LF).
        size_t textEnd = end - 1;
        if (last == '\n' && textEnd > 0 && recent_[textEnd - 1] == '\r') --textEnd;
        const size_t earliest = textEnd > MaxSentence ? textEnd - MaxSentence : 0;
        for (size_t start = textEnd; start-- > earliest;) {
            if (recent_[start] != '$') continue;
            if (validSentence(&recent_[start], textEnd - start)) return Kind::Nmea;
            break;  // a sentence starts at its last "$"
        }
    }
    if (sirfFrameEnds(recent_)) return Kind::SirfBinary;
    return Kind::None;
}

}  // namespace platform
