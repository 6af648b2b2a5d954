// SPDX-License-Identifier: GPL-2.0-or-later
// Streaming the firmware file to the receiver's loader, record by record, each acknowledged.
//
// Results: 1 done and acknowledged; 2 ended without an acknowledgement (end record sent, or the
// time limit passed); 0 failure, already reported by its box.
#pragma once

#include <cstdint>

#include "platform/File.h"
#include "platform/SerialDevice.h"
#include "updatefiles/HexDigitValue.h"
#include "updatefiles/UpdateFileLimits.h"

// The record buffer, and the largest count field whose record fits it (4 + 2 * (0x93 + 1) =
// 300): the limits the file check refuses records by.
constexpr uint32_t RecordBufferBytes = updatefiles::RecordBufferChars;
using updatefiles::LargestRecordCount;
constexpr uint32_t AckLineBufferBytes = 300;
constexpr uint32_t AckLimitSeconds = 60;

// '0'-'9', 'A'-'F', 'a'-'f' give 0 to 15; every other character 0: the one rule the file checks
// and the simulated loader read hex digits by.
using updatefiles::HexDigitValue;
// Reads the port byte by byte until an acknowledgement line or more than limitSeconds.
int ReceiveTargetResponse(platform::SerialDevice* port, uint32_t limitSeconds);
// One record from file to port, as read (line end included), then its acknowledgement unless it
// is an end record (type 7 or 9). bytesSent: the count written, unchanged before the write.
int TransmitS_Record(platform::FileHandle* file, platform::SerialDevice* port, uint32_t& bytesSent,
                     uint32_t limitSeconds);
// The whole firmwareFile on GpsPort with the percentage display; 2 or 0.
int TransmitS_RecordFile();
