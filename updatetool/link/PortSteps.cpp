// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/link/PortSteps.h"

#include "platform/MessageBox.h"
#include "platform/Services.h"

// errorCode is only read when the open fails: the caller's box comes first, then the platform's
// explanation.
std::unique_ptr<platform::SerialDevice> OpenPort(const std::wstring& portName,
                                                 const std::function<void(uint32_t errorCode)>& showBox) {
    uint32_t errorCode = 0;
    auto port = platform::serialPorts().open(portName, errorCode);
    if (!port) {
        showBox(errorCode);
        // The box names no host path and no reason; the platform says them, and the fix.
        platform::serialPorts().explainOpenFailure(portName);
    }
    return port;
}

void SetLineWord(platform::LineSettings& settings, uint32_t baud, uint32_t word) {
    settings.baudRate = baud;
    // Example: flags 0x8000 and word 0x0001 give 0x8001, since only bits 0 to 14 are replaced.
    settings.flags = (settings.flags & ~platform::LineFlag::Bits0To14) | (word & platform::LineFlag::Bits0To14);
    settings.byteSize = 8;
    settings.parity = platform::Parity::None;
    settings.stopBits = platform::StopBits::One;
}

bool ApplyLineSettings(platform::SerialDevice* port, const platform::LineSettings& settings, const wchar_t* refusal,
                       const wchar_t* title) {
    // A null port is refused exactly as a rejected record is: box shown, false returned.
    if (port != nullptr && port->setLineSettings(settings)) return true;
    MessageBox(nullptr, refusal, title);
    return false;
}

bool ApplyTimeouts(platform::SerialDevice* port, const platform::Timeouts& timeouts, const wchar_t* refusal,
                   const wchar_t* title) {
    if (port != nullptr && port->setTimeouts(timeouts)) return true;
    MessageBox(nullptr, refusal, title);
    return false;
}

void ClosePort(std::unique_ptr<platform::SerialDevice>& connection) {
    // A second close, or a close before any open, does nothing.
    if (!connection) return;
    // Notification is turned off and the lines lowered while the handle is still open, and queued
    // bytes are discarded before it is released.
    connection->setEventMask(platform::SerialEvent::None);
    connection->setDtr(false);
    connection->setRts(false);
    connection->discardQueues(true, true);
    // The reset leaves connection null, which every caller tests as no handle.
    connection.reset();
}
