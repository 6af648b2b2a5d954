// SPDX-License-Identifier: GPL-2.0-or-later
// Reaching the receiver in whatever state another program left it: gpsd, for one, leaves a SiRF
// receiver in SiRF binary at 4800 baud. Ferrovane listens, writing nothing, at each rate for
// SiRF binary frames and NMEA sentences, and brings a receiver it hears back to NMEA at 4800.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ReceiverTraffic.h"
#include "updatetool/link/ReceiverSpeech.h"

// The rates listened at, in this order.
inline constexpr const auto& ListeningRates = platform::ReceiverRates;
// A rate where bytes come but nothing is recognised is left after more than this.
constexpr uint32_t ListeningLimitSeconds = 2;

struct ReceiverHeard {
    ReceiverSpeech speech = NothingHeard;
    uint32_t baud = 0;  // the rate it was heard at
};

// Listens on the open GpsPort at each rate in turn until a frame or sentence is recognised.
// A rate is left when its first read brings nothing within the read time-out (silence), or
// after the limit. Writes nothing; GpsPort stays at the rate it heard the receiver at.
ReceiverHeard ListenForReceiver(const uint32_t* rates, size_t count);

// Sends, at the rate it was heard at, what brings the receiver back to NMEA at 4800 baud
// (SwitchToNmeaFrame, or the sentence below), says so on standard error and reopens GpsPort
// at 4800. A receiver heard in NMEA at 4800 is sent nothing.
void BringReceiverToNmea(const ReceiverHeard& heard);

// The start's version read: as ReadFirmwareVersion from a receiver in NMEA at 4800; a receiver
// not heard so is listened for at the other rates, brought back and read; "Read Failed!" when
// nothing answers. Leaves GpsPort open at 4800 unless it failed to open.
bool ReadVersionInAnyState();

// Before an update when no version was read: a receiver heard other than in NMEA at 4800 is
// brought back and its version read; nothing is written otherwise. True when a version was
// read. Leaves GpsPort closed.
bool ReachReceiver();
