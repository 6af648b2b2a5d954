// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/link/ReceiverSpeech.h"

#include "platform/ReceiverTraffic.h"

namespace {

// -1 marks a non-hex character, which SentenceComplete rejects.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two start bytes, two length bytes, two checksum bytes, two end bytes.
constexpr size_t FrameOverhead = 8;  // A0 A2, length, checksum, B0 B3

}  // namespace

ReceiverSpeech CSpeechRecognizer::Take(uint8_t byte) {
    ReceiverSpeech heard = NothingHeard;
    // Any "$" restarts the sentence, even inside one, dropping the part collected so far.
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
    // Once past 2062 bytes the buffer is cut to its last 1031, enough for the longest frame while
    // erasing only now and then.
    if (recent_.size() > 2 * (PayloadBytesMax + FrameOverhead))
        recent_.erase(recent_.begin(), recent_.end() - static_cast<std::ptrdiff_t>(PayloadBytesMax + FrameOverhead));
    // Tested on every byte, sentence bytes included; if both complete on one byte, BinaryHeard
    // wins because it is set last.
    if (platform::sirfFrameEnds(recent_)) heard = BinaryHeard;
    return heard;
}

// "$", an address that starts with a letter, printable text, "*", two hex digits of the
// exclusive-or of the text, CR LF.
bool CSpeechRecognizer::SentenceComplete() const {
    const std::string& s = sentence_;
    // Take has just appended the LF, so the end must be CR LF and "*hh"; at least 9 bytes means at
    // least three characters between "$" and "*".
    if (s.size() < 9 || s[s.size() - 2] != '\r' || s[s.size() - 5] != '*') return false;
    if (s[1] < 'A' || s[1] > 'Z') return false;
    uint8_t sum = 0;
    // The sum runs from the address to the character before "*", at index size - 5.
    for (size_t i = 1; i + 5 < s.size(); ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c < 0x20 || c > 0x7E || c == '*') return false;
        sum ^= c;
    }
    const int high = HexValue(s[s.size() - 4]), low = HexValue(s[s.size() - 3]);
    // Example: "3C" gives 3 << 4 | 12, 0x3C, compared with the exclusive-or of the text.
    return high >= 0 && low >= 0 && (high << 4 | low) == sum;
}
