// SPDX-License-Identifier: GPL-2.0-or-later
// The one place where the device's names meet the host's.
//
//   COMn:   -> $DEVICE_COMn when set (a pty, /dev/ttyUSB0, /dev/serial/by-id/...; a program's
//              --port sets it for itself and the programs it starts), otherwise the port found
//              by looking at the machine's serial ports (setFoundSerialPath), otherwise
//              /dev/ttyS(n-1), as Wine maps them.
//   root    -> $DEVICE_ROOT when set, otherwise $XDG_DATA_HOME/device-root when that is an
//              absolute path, otherwise $HOME/.local/share/device-root.
//              "name" and "\name" both name a file in it; "\a\b" names a/b.
//
// Environment variables travel to a program that another one starts, so the mapping does too.
#pragma once

#include <string>

namespace platform {

// Host path for a device name such as "COM2:"; empty when the name is not a COMn: name.
std::string hostSerialPath(const std::wstring& deviceName);

// Where a COMn: name's host path comes from.
enum class SerialPathOrigin { NotSerial, Variable, Found, Default };
SerialPathOrigin serialPathOrigin(const std::wstring& deviceName);
// The port found for deviceName on this machine (the receiver's search, or a port remembered
// from an earlier run), in force unless $DEVICE_COMn is set. An empty path keeps the default.
// note says, for the messages that name the port, how it was found or what was tried.
void setFoundSerialPath(const std::wstring& deviceName, const std::string& path, const std::string& note);
// The note given with the found path; empty when nothing was looked for.
std::string foundSerialPathNote(const std::wstring& deviceName);
// Host folder standing for the device's root folder (created on first use).
std::string hostRootFolder();
// Host path for a device file name.
std::string hostFilePath(const std::wstring& deviceFileName);

}  // namespace platform
