// SPDX-License-Identifier: GPL-2.0-or-later
// What a user needs after a serial port did not open: the host path behind the device name, the
// reason in words, and the fix (the group to join, the program to stop, the ports that are
// there). The box's text and the lines on standard error say the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DeviceNames.h"
#include "platform/PortUsers.h"

namespace platform {

struct OpenFailureFacts {
    std::wstring deviceName;  // "COM2:"
    std::string hostPath;     // "/dev/ttyUSB0"
    uint32_t errorCode = 0;   // errno of the open
    SerialPathOrigin origin = SerialPathOrigin::Default;
    std::string foundNote;    // how the port was found, or what the search tried (DeviceNames)
    // Permission denied: who runs the program, the group that may use the device, and whether
    // the user is listed in that group already (then only the session predates it).
    std::string userName;
    std::string deviceGroup;  // empty when not known
    bool userListedInGroup = false;
    // Busy: the programs that have the device open (PortUsers), or this program itself.
    std::vector<PortUser> holders;
    bool heldByThisProgram = false;
    // No such device: the USB serial ports there are, as "/dev/ttyUSB0 (usb-...)".
    std::vector<std::string> serialPorts;
};

struct OpenFailureHelp {
    static constexpr const wchar_t* Title = L"Ferrovane";
    std::wstring boxText;                   // lines separated by "\n"
    std::vector<std::string> stderrLines;   // the same lines, each "serial: " and one of them
};

OpenFailureHelp describeOpenFailure(const OpenFailureFacts& facts);

// How to stop a program that holds the port, in lines: the service's command for gpsd and
// ModemManager, otherwise to close it.
std::vector<std::wstring> howToStop(const std::wstring& programName);

}  // namespace platform
