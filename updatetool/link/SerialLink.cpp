// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/link/SerialLink.h"

#include <cstring>

#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "updatetool/link/PortSteps.h"
#include "updatetool/link/ReceiverMessages.h"

CSerialLink serialLink;

namespace {

constexpr uint32_t LinkSettingsWord = 0x1017;   // binary, parity check, CTS flow, DTR and RTS on
constexpr uint32_t ResetSettingsWord = 0x0093;  // binary, parity check, DTR on, TX after XOFF
constexpr uint32_t LinkQueueBytes = 512;
// Nothing reads: a read returns at once; a write of n bytes gives up after 10 × n + 1000 ms.
constexpr platform::Timeouts LinkTimeouts{platform::Timeouts::ReturnImmediately, 0, 0, 10, 1000};
// The reset's own (nothing reads): a gap of 250 ms between bytes would end a read; its write
// never gives up.
constexpr platform::Timeouts ResetTimeouts{250, 100, 10, 0, 0};

// The link's open, with "Unable to open %s, Error No.=%d" filled in with the port name and the
// error code in decimal when it fails.
std::unique_ptr<platform::SerialDevice> OpenLinkPort(const std::wstring& portName) {
    return OpenPort(portName, [&](uint32_t errorCode) {
        MessageBox(nullptr,
                   L"Unable to open " + portName + L", Error No.=" + std::to_wstring(static_cast<int>(errorCode)),
                   L"Error");
    });
}

}  // namespace

CSerialLink::~CSerialLink() {
    if (connection) Close();
}

bool CSerialLink::Open(const std::wstring& portName, uint32_t baud) {
    connection = OpenLinkPort(portName);
    if (!connection) return false;
    connection->setEventMask(platform::SerialEvent::ReceiveChar);
    connection->setQueueSizes(LinkQueueBytes, LinkQueueBytes);
    connection->discardQueues(true, true);
    if (!SetLine(baud)) return false;
    if (!SetTimeouts()) return false;
    connection->setDtr(true);
    connection->setRts(true);
    return true;
}

void CSerialLink::Close() { ClosePort(connection); }

bool CSerialLink::SetLine(uint32_t baud) {
    platform::LineSettings s;
    if (connection) connection->getLineSettings(s);  // a failed read leaves a blank record
    SetLineWord(s, baud, LinkSettingsWord);
    return ApplyLineSettings(connection.get(), s, L"Unable to configure the serial port", L"Error");
}

bool CSerialLink::SetTimeouts() {
    platform::Timeouts current;
    if (connection) connection->getTimeouts(current);  // read, and not looked at: all five are set
    return ApplyTimeouts(connection.get(), LinkTimeouts, L"Unable to set the time-out parameters", L"Error");
}

void CSerialLink::WriteText(const char* text) {
    if (!connection || !text) return;
    uint32_t written = 0;
    connection->write(text, static_cast<uint32_t>(std::strlen(text)), written);
}

void CSerialLink::SwitchToNmea() {
    if (!connection) {
        MessageBox(nullptr, L"Error.. COM had not be opened", L"Message");
        return;
    }
    uint32_t written = 0;
    const bool ok = connection->write(SwitchToNmeaFrame.bytes, static_cast<uint32_t>(SwitchToNmeaFrame.length), written);
    if (!ok) MessageBox(nullptr, L"Error.. Cannot transmit to UART", L"Message");
    if (written != SwitchToNmeaFrame.length) MessageBox(nullptr, L"Error.. Incorrect transmission to UART", L"Message");
}

bool CSerialLink::ResetGpsModule() {
    // Opened into a local first: a failed open must not drop a connection the link still holds.
    auto opened = OpenLinkPort(L"COM2:");
    if (!opened) return false;
    connection = std::move(opened);

    lineSettings = platform::LineSettings{};
    SetLineWord(lineSettings, 4800, ResetSettingsWord);
    connection->setLineSettings(lineSettings);  // a refusal is not reported

    if (!ApplyTimeouts(connection.get(), ResetTimeouts, L"Unable to set the time-out parameters", L"Error"))
        return false;

    platform::clock().sleepMilliseconds(100);
    WriteText(reinterpret_cast<const char*>(NavInitSentence.bytes));
    platform::clock().sleepMilliseconds(5000);
    connection.reset();  // a plain close: the sentence must not be discarded on the way out
    return true;
}
