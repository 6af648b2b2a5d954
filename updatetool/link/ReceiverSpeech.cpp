// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/link/ReceiverSpeech.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr size_t FrameOverhead = 8;  // A0 A2, length, checksum, B0 B3

}  // namespace

ReceiverSpeech CSpeechRecognizer::Take(uint8_t byte) {
    ReceiverSpeech heard = NothingHeard;
    if (byte == '$') {
        inSentence_ = true;
        sentence_.clear();
    }
    if (inSentence_) {
        sentence_ += static_cast<char>(byte);
        if (byte == '\n') {
            if (SentenceComplete()) heard = NmeaHeard;
            inSentence_ = false;
        } else if (sentence_.size() >= SentenceBytesMax) {
            inSentence_ = false;
        }
    }
    recent_.push_back(byte);
    if (recent_.size() > 2 * (PayloadBytesMax + FrameOverhead))
        recent_.erase(recent_.begin(), recent_.end() - static_cast<std::ptrdiff_t>(PayloadBytesMax + FrameOverhead));
    if (byte == 0xB3 && FrameEndsHere()) heard = BinaryHeard;
    return heard;
}

// "$", an address that starts with a letter, printable text, "*", two hex digits of the
// exclusive-or of the text, CR LF.
bool CSpeechRecognizer::SentenceComplete() const {
    const std::string& s = sentence_;
    if (s.size() < 9 || s[s.size() - 2] != '\r' || s[s.size() - 5] != '*') return false;
    if (s[1] < 'A' || s[1] > 'Z') return false;
    uint8_t sum = 0;
    for (size_t i = 1; i + 5 < s.size(); ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c < 0x20 || c > 0x7E || c == '*') return false;
        sum ^= c;
    }
    const int high = HexValue(s[s.size() - 4]), low = HexValue(s[s.size() - 3]);
    return high >= 0 && low >= 0 && (high << 4 | low) == sum;
}

// A0 A2, a 15-bit length, that many payload bytes, their sum in 15 bits, then the B0 B3 that
// the last two bytes are.
bool CSpeechRecognizer::FrameEndsHere() const {
    const size_t end = recent_.size();
    if (end < FrameOverhead + 1 || recent_[end - 2] != 0xB0) return false;
    const size_t earliest = end > PayloadBytesMax + FrameOverhead ? end - PayloadBytesMax - FrameOverhead : 0;
    for (size_t start = end - FrameOverhead - 1;; --start) {
        if (recent_[start] == 0xA0 && recent_[start + 1] == 0xA2) {
            const size_t length = static_cast<size_t>(recent_[start + 2]) << 8 | recent_[start + 3];
            if (start + length + FrameOverhead == end) {
                uint32_t sum = 0;
                for (size_t i = start + 4; i < start + 4 + length; ++i) sum += recent_[i];
                const uint32_t stated = static_cast<uint32_t>(recent_[end - 4]) << 8 | recent_[end - 3];
                if ((sum & 0x7FFF) == stated) return true;
            }
        }
        if (start == earliest) return false;
    }
}
