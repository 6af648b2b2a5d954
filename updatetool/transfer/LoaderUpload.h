// SPDX-License-Identifier: GPL-2.0-or-later
// Uploading the flash loader image to a receiver in boot mode, and the percentage display that
// the record transfer shares.
#pragma once

#include <cstdint>

constexpr uint8_t LoaderHeaderFirstByte = 0x53;  // 'S'
constexpr uint32_t LoaderHeaderBytes = 6;
constexpr uint32_t LoaderTrailerBytes = 4;

// Header (53 00, the image length big-endian), the image byte by byte, four zero bytes, on
// GpsPort. Every failure gets its boxes and the upload goes on.
void TransmitTargetLoader();
// "p%" on the status line, and progressBar one step on (a synchronous request to the dialog).
void ReportPercent(uint32_t percent);
