// SPDX-License-Identifier: GPL-2.0-or-later
// The steps GpsPort and the CSerialLink connection both take on the receiver's port: the open with
// its failure box, the line settings' word, the settings and time-outs applied with a box when
// refused, and the close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/SerialDevice.h"

// Opens portName ("COM2:") for reading and writing, exclusively, existing device only. When it
// does not open: showBox shows the caller's box, given the platform's error code, then the
// platform explains the failure (the host path, the reason, the fix); null.
std::unique_ptr<platform::SerialDevice> OpenPort(const std::wstring& portName,
                                                 const std::function<void(uint32_t errorCode)>& showBox);

// 8 data bits, no parity, 1 stop bit at baud; bits 0 to 14 of the settings word become word,
// bits 15 to 31 stay as they were.
void SetLineWord(platform::LineSettings& settings, uint32_t baud, uint32_t word);

// Applies the whole record, or all five time-outs, to port (null: no handle, which refuses).
// A refusal shows refusal in a box titled title, owned by no window. True when applied.
bool ApplyLineSettings(platform::SerialDevice* port, const platform::LineSettings& settings, const wchar_t* refusal,
                       const wchar_t* title);
bool ApplyTimeouts(platform::SerialDevice* port, const platform::Timeouts& timeouts, const wchar_t* refusal,
                   const wchar_t* title);

// Nothing when connection holds no handle. Otherwise, in this order: event notification off,
// DTR and RTS lowered, both queues discarded, the handle closed and marked as no handle.
// Nothing is reported.
void ClosePort(std::unique_ptr<platform::SerialDevice>& connection);
