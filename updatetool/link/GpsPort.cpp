// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/link/GpsPort.h"

#include "platform/MessageBox.h"
#include "updatetool/link/PortSteps.h"

// The one port state the link code shares; handle is null whenever the port is closed or failed to
// open, and lineSettings outlives the handle between opens.
GpsPortState GpsPort;

namespace {

constexpr uint32_t GpsPortBaud = 4800;
// Only bits 0 to 14 of this word reach the settings' flags; SetLineWord keeps bits 15 to 31 as
// they were.
constexpr uint32_t GpsPortSettingsWord = 0x0001;  // binary mode only
constexpr uint32_t GpsPortQueueBytes = 4096;
// A read returns what came within 1000 ms; a write gives up after 1000 ms.
constexpr platform::Timeouts GpsPortTimeouts{0, 0, 1000, 0, 1000};

// Every field but the rate is fixed here, so ChangeGpsPortBaud can later change baudRate alone and
// re-apply the rest unchanged.
void FillGpsPortSettings(platform::LineSettings& s) {
    SetLineWord(s, GpsPortBaud, GpsPortSettingsWord);
    s.xonLimit = 0;
    s.xoffLimit = 0;
    s.xonChar = s.xoffChar = s.errorChar = s.eofChar = s.evtChar = 0;
}

}  // namespace

void OpenGpsPort(bool open) {
    if (!open) {
        ClosePort(GpsPort.handle);
        return;
    }

    // The held handle is released before OpenPort so the same device is not still held when it is
    // opened again.
    GpsPort.handle.reset();  // a plain close of a held handle
    GpsPort.handle = OpenPort(L"COM2:", [](uint32_t) { MessageBox(nullptr, L"COM2 can't be opened.", L"Message"); });
    // OpenPort has already shown the box; the handle stays null, so later reads and writes see no
    // port.
    if (!GpsPort.handle) return;
    platform::SerialDevice& port = *GpsPort.handle;

    FillGpsPortSettings(GpsPort.lineSettings);
    // A refused settings, time-out or queue step only shows its box; the open goes on and the
    // handle is kept.
    ApplyLineSettings(&port, GpsPort.lineSettings, L"Error.. Cannot set UART control block", L"set uart");
    ApplyTimeouts(&port, GpsPortTimeouts, L"Error.. Cannot set UART timeouts", L"set uart");
    if (!port.setQueueSizes(GpsPortQueueBytes, GpsPortQueueBytes))
        MessageBox(nullptr, L"Error.. Cannot set UART buffers", L"set uart");
}

// The rate is stored even without a handle, but the next OpenGpsPort(true) puts 4800 back through
// FillGpsPortSettings.
bool ChangeGpsPortBaud(uint32_t baud) {
    GpsPort.lineSettings.baudRate = baud;
    return GpsPort.handle && GpsPort.handle->setLineSettings(GpsPort.lineSettings);
}
