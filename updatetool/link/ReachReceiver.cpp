// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/link/ReachReceiver.h"

#include <cstdio>
#include <iterator>

#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReceiverMessages.h"
#include "updatetool/link/WaitSeconds.h"

namespace {

constexpr uint32_t NmeaBaud = 4800;

// False when a read failed: the port is gone, nothing more can be heard on it.
bool ListenAtRate(ReceiverSpeech& heard) {
    // A fresh recognizer for each rate, so bytes read at an earlier rate cannot complete a
    // sentence or frame at this one.
    CSpeechRecognizer listener;
    bool byteCame = false;
    const uint32_t start = SecondsClock();
    for (;;) {
        uint8_t byte = 0;
        uint32_t count = 0;
        // More than the one byte asked for is treated as a failed read too.
        if (!GpsPort.handle->read(&byte, 1, count) || count > 1) return false;
        // Silence ends a rate only before its first byte; once bytes have come, empty reads keep
        // the loop going until the limit.
        if (count == 0 && !byteCame) return true;  // a whole read time-out of silence
        if (count == 1) {
            byteCame = true;
            heard = listener.Take(byte);
            if (heard != NothingHeard) return true;
        }
        // Checked after every read, so with reads that wait up to 1000 ms a rate where bytes come
        // unrecognised is left a little more than 2 s after it started.
        if (SecondsElapsedSince(start) > ListeningLimitSeconds) return true;
    }
}

void SayWhatWasDone(const ReceiverHeard& heard) {
    if (heard.speech == BinaryHeard) {
        // The gpsd note is added only for binary heard at 4800.
        std::fprintf(stderr, "Ferrovane: the receiver spoke SiRF binary at %u baud%s; switched it back to NMEA at 4800 baud\n",
                     static_cast<unsigned>(heard.baud), heard.baud == NmeaBaud ? ", as gpsd leaves it" : "");
    } else {
        std::fprintf(stderr, "Ferrovane: the receiver spoke NMEA at %u baud; switched it back to 4800 baud\n",
                     static_cast<unsigned>(heard.baud));
    }
}

}  // namespace

ReceiverHeard ListenForReceiver(const uint32_t* rates, size_t count) {
    // A null handle ends the search: nothing more can be heard.
    for (size_t i = 0; i < count && GpsPort.handle; ++i) {
        // A rate the platform refuses is skipped without listening.
        if (!ChangeGpsPortBaud(rates[i])) continue;
        // What came in at the previous rate is not this rate's.
        GpsPort.handle->discardQueues(false, true);
        ReceiverSpeech heard = NothingHeard;
        if (!ListenAtRate(heard)) break;
        // Returned without changing the rate, so BringReceiverToNmea sends at the rate the
        // receiver was heard at.
        if (heard != NothingHeard) return {heard, rates[i]};
    }
    return {};
}

void BringReceiverToNmea(const ReceiverHeard& heard) {
    // Nothing heard cannot be addressed, and NMEA at 4800 needs nothing.
    if (heard.speech == NothingHeard || (heard.speech == NmeaHeard && heard.baud == NmeaBaud)) return;
    if (heard.speech == BinaryHeard) {
        SendBinaryFrame(SwitchToNmeaFrame);
    } else {
        SendNmeaSentence(NmeaModeSentence);
    }
    SayWhatWasDone(heard);
    // The message leaves at the receiver's rate before the port's rate changes.
    WaitSeconds(1);
    OpenGpsPort(false);
    OpenGpsPort(true);
}

bool ReadVersionInAnyState() {
    OpenGpsPort(false);
    OpenGpsPort(true);
    ReceiverHeard heard;
    // The listening read runs at 4800, the rate the reopen above set.
    switch (ReadFirmwareVersionListening()) {
        case VersionLineRead: return true;
        case PortFailed:
        case NmeaWithoutVersion: return false;
        // Binary frames were heard during the 4800 read itself, so no further listening is needed.
        case BinaryFrameHeard: heard = {BinaryHeard, NmeaBaud}; break;
        // The first listed rate is left out; the read has just listened at 4800.
        case NothingUnderstood: heard = ListenForReceiver(ListeningRates + 1, std::size(ListeningRates) - 1); break;
    }
    if (heard.speech == NothingHeard) {
        // ListenForReceiver left the port at the last rate it tried; the reopen puts it back at
        // 4800 before the box.
        OpenGpsPort(false);
        OpenGpsPort(true);
        ShowReadFailed();
        return false;
    }
    BringReceiverToNmea(heard);
    return ReadFirmwareVersion();
}

bool ReachReceiver() {
    OpenGpsPort(false);
    OpenGpsPort(true);
    const ReceiverHeard heard = ListenForReceiver(ListeningRates, std::size(ListeningRates));
    bool read = false;
    // A receiver already in NMEA at 4800 is sent nothing and read is left false, so true means it
    // had to be brought back.
    if (heard.speech != NothingHeard && !(heard.speech == NmeaHeard && heard.baud == NmeaBaud)) {
        BringReceiverToNmea(heard);
        read = ReadFirmwareVersion();
    }
    // Closed on every path, as the header promises.
    OpenGpsPort(false);
    return read;
}
