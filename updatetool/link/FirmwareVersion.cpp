// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/link/FirmwareVersion.h"

#include <cstdint>
#include <string_view>

#include "platform/MessageBox.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReceiverSpeech.h"
#include "updatetool/link/WaitSeconds.h"
#include "updatefiles/StandIn.h"
#include "updatetool/state/ProgramState.h"

namespace {

enum class VersionUse { Read, Poll, Recognise };

// "$" + the simulated receiver's announcement + "*": the start of the line it sends right before
// each version line.
bool IsAnnouncement(const uint8_t* line, size_t length) {
    const std::string_view text = updatefiles::SimulatedReceiverAnnouncement;
    return length > text.size() + 1 && line[0] == '$' && line[text.size() + 1] == '*' &&
           std::string_view(reinterpret_cast<const char*>(line) + 1, text.size()) == text;
}

// length: the bytes of the line before its LF.
bool IsVersionLine(const uint8_t* line, size_t length) {
    if (length < 1 || line[0] != '$') return false;
    if (length > 1 && line[1] == 'M') return true;
    return length > 9 && line[9] == 'V';
}

std::wstring Widen(const uint8_t* from, const uint8_t* to) {
    std::wstring text;
    text.reserve(static_cast<size_t>(to - from));
    for (const uint8_t* p = from; p < to; ++p) text += static_cast<wchar_t>(*p);
    return text;
}

// The version text of a version line; false for a V-form line without ":" (not a version report).
bool VersionText(const uint8_t* line, size_t length, VersionUse use, std::wstring& text) {
    if (use == VersionUse::Poll || line[1] == 'M') {
        text = Widen(line + 1, line + length);
        return true;
    }
    size_t colon = 10;
    while (colon < length && line[colon] != ':') ++colon;
    if (colon >= length) return false;
    size_t dash = colon + 1;
    while (dash < length && line[dash] != '-') ++dash;
    size_t end = dash;
    if (dash >= length && end > colon + 1 && line[end - 1] == '\r') --end;  // no "-": up to the line end
    text = Widen(line + colon + 1, line + end);
    return true;
}

// With a listener, every byte read also goes to it: a SiRF binary frame ends the read, and
// "Read Failed!" needs a sentence heard.
VersionReadEnd ReadVersionLine(VersionUse use, CSpeechRecognizer* listener = nullptr) {
    uint8_t line[VersionLineBufferBytes];
    size_t position = 0;
    bool sentenceHeard = false;
    // What came before the version line in this read: the simulated receiver's announcement, or a
    // sentence that is surely whole (it began after a line end of this read) and is not it.
    bool announced = false;
    bool lineEnded = false;
    bool sentenceBefore = false;
    const uint32_t start = SecondsClock();
    for (;;) {
        uint32_t count = 0;
        const bool ok = GpsPort.handle && GpsPort.handle->read(&line[position], 1, count);
        if (!ok || count > 1) {
            simulatedReceiver = SimulatedReceiver::No;
            return PortFailed;
        }
        if (count == 1) {
            if (listener) {
                const ReceiverSpeech heard = listener->Take(line[position]);
                if (heard == BinaryHeard) {
                    simulatedReceiver = SimulatedReceiver::No;
                    return BinaryFrameHeard;
                }
                sentenceHeard |= heard == NmeaHeard;
            }
            if (line[position] != '\n') {
                if (++position == VersionLineBufferBytes) position = 0;
            } else {
                std::wstring text;
                if (IsVersionLine(line, position) && VersionText(line, position, use, text)) {
                    const SimulatedReceiver seen = announced        ? SimulatedReceiver::Yes
                                                   : sentenceBefore ? SimulatedReceiver::No
                                                                    : SimulatedReceiver::Unsure;
                    if (use != VersionUse::Recognise) {
                        currentVersion = std::move(text);
                        simulatedReceiver = seen;
                        return VersionLineRead;
                    }
                    // An announcement cut off by the start of the read: the next version line decides.
                    if (seen != SimulatedReceiver::Unsure) {
                        simulatedReceiver = seen;
                        return VersionLineRead;
                    }
                } else if (IsAnnouncement(line, position)) {
                    announced = true;
                } else if (lineEnded && position > 0 && line[0] == '$') {
                    sentenceBefore = true;
                }
                lineEnded = true;
                position = 0;
            }
        }
        if (SecondsElapsedSince(start) > VersionReadLimitSeconds) break;
    }
    simulatedReceiver = SimulatedReceiver::No;
    if (listener && !sentenceHeard) return NothingUnderstood;
    if (use == VersionUse::Read) ShowReadFailed();
    return NmeaWithoutVersion;
}

}  // namespace

bool ReadFirmwareVersion() { return ReadVersionLine(VersionUse::Read) == VersionLineRead; }

bool PollVersionSentence() { return ReadVersionLine(VersionUse::Poll) == VersionLineRead; }

VersionReadEnd ReadFirmwareVersionListening() {
    CSpeechRecognizer listener;
    return ReadVersionLine(VersionUse::Read, &listener);
}

void ShowReadFailed() {
    MessageBox(nullptr, L"Read Failed!", L"Message", platform::MessageBoxType::Ok | platform::MessageBoxType::IconStop);
}

SimulatedReceiver RecogniseReceiver() {
    ReadVersionLine(VersionUse::Recognise);
    return simulatedReceiver.load();
}
