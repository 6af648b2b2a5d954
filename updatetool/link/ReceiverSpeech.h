// SPDX-License-Identifier: GPL-2.0-or-later
// Recognising, byte by byte, what a receiver says on a line: an NMEA sentence with a right
// checksum, or a SiRF binary frame with a right checksum and end sequence. Bytes read at a rate
// other than the receiver's never form either, so what is recognised also tells the rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ReceiverSpeech { NothingHeard, NmeaHeard, BinaryHeard };

class CSpeechRecognizer {
public:
    static constexpr size_t SentenceBytesMax = 300;  // "$" to LF: the version reader's line buffer
    static constexpr size_t PayloadBytesMax = 1023;  // what a SiRF receiver sends in one frame

    // What this byte completes: NmeaHeard, BinaryHeard, or NothingHeard.
    ReceiverSpeech Take(uint8_t byte);

private:
    bool SentenceComplete() const;

    bool inSentence_ = false;
    std::string sentence_;           // from its "$"
    std::vector<uint8_t> recent_;    // the last bytes, enough for the longest frame
};
