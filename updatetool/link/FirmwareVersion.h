// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the receiver's firmware version from its NMEA output on GpsPort.
#pragma once

#include <cstddef>
#include <cstdint>

#include "updatetool/state/ProgramState.h"

constexpr size_t VersionLineBufferBytes = 300;
constexpr uint32_t VersionReadLimitSeconds = 10;

// Both reads below note in simulatedReceiver whether the simulated receiver announced itself
// before the version line they found (No when they found none).

// Version text of the first version line into currentVersion; "Read Failed!" after the limit.
bool ReadFirmwareVersion();
// Silent success test of a return to NMEA: any version line within the limit.
bool PollVersionSentence();
// Silent, currentVersion kept: reads on GpsPort until a version line settles simulatedReceiver
// (Yes or No; No after the limit) and returns it. For the stand-in files when the read that
// found the version was Unsure.
SimulatedReceiver RecogniseReceiver();

// How the start's read ended (ReadFirmwareVersionListening).
enum VersionReadEnd {
    VersionLineRead,     // currentVersion set
    PortFailed,          // GpsPort not open or a read failed: at once, no message
    NmeaWithoutVersion,  // sentences came, no version line: "Read Failed!" was shown
    BinaryFrameHeard,    // a SiRF binary frame came: ended there, no message
    NothingUnderstood,   // neither within the limit: no message
};
// ReadFirmwareVersion that also listens to what it reads: the same reads and limit, and the
// same result for a receiver that speaks NMEA; "Read Failed!" only when sentences came.
VersionReadEnd ReadFirmwareVersionListening();
// The box of a version read that found nothing.
void ShowReadFailed();
