// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/OpenFailureHelp.h"

#include <cerrno>
#include <cstring>

#include "platform/Text.h"

namespace platform {

namespace {

// Host strings (paths, user and group names, strerror text) are UTF-8; the box and the wide lines
// need them as wide text.
std::wstring wide(const std::string& text) { return fromUtf8(text); }

// The first line always opens with the same port sentence, e.g. "COM2: is /dev/ttyUSB0 on this
// computer, and ". The errno then picks how it ends and which fix lines follow.
std::vector<std::wstring> reasonLines(const OpenFailureFacts& facts) {
    const std::wstring port = facts.deviceName + L" is " + wide(facts.hostPath) + L" on this computer, and ";
    switch (facts.errorCode) {
        case EACCES:
        case EPERM: {
            std::vector<std::wstring> lines{port + L"this user may not open it (permission denied)."};
            const std::wstring user = wide(facts.userName);
            // An unknown group is named as dialout in the advice.
            const std::wstring group = wide(facts.deviceGroup.empty() ? "dialout" : facts.deviceGroup);
            // Already listed in the group means only this session is missing the membership, so
            // logging in again is the whole fix.
            if (facts.userListedInGroup) {
                lines.push_back(L"Serial ports belong to the group " + group + L". " + user +
                                L" is in it, but this session began before that: log out and log in again.");
            } else {
                lines.push_back(L"Serial ports belong to the group " + group + L". Add " + user + L" to it with:");
                // The command gets a line of its own so a wrapping box cannot cut it in two.
                lines.push_back(L"sudo usermod -aG " + group + L" " + user);
                lines.push_back(L"then log out and log in again.");
            }
            return lines;
        }
        case EBUSY: {
            // Holders that were found take precedence: this program's own connection is blamed
            // only when no other holder was seen.
            if (facts.heldByThisProgram && facts.holders.empty())
                return {port + L"this program has it open already, on its other connection to the port.",
                        L"Ending the program and starting it again frees the port."};
            // holdersOf cannot see another user's processes, so an empty list still leaves another
            // program as the likely cause.
            if (facts.holders.empty())
                return {port + L"another program holds it (one of another user, or one that locked the port).",
                        L"Close the program that uses the port, then try again."};
            std::vector<std::wstring> lines{port + L"another program holds it:"};
            // Each holder gets its own describe line followed by howToStop's lines for that
            // program's name.
            for (const PortUser& user : facts.holders) {
                lines.push_back(wide(describe(user)) + L" has it open.");
                for (const std::wstring& line : howToStop(user.name)) lines.push_back(line);
            }
            lines.push_back(L"Then try again.");
            return lines;
        }
        // Each of these three errors means nothing answers behind the path. The ports that are
        // there now are listed so the user can name the right one.
        case ENOENT:
        case ENODEV:
        case ENXIO: {
            std::vector<std::wstring> lines{port + L"there is no such device. Is the receiver plugged in?"};
            if (facts.serialPorts.empty()) {
                lines.push_back(L"No USB serial port is there now.");
            } else {
                lines.push_back(L"The USB serial ports there now:");
                for (const std::string& name : facts.serialPorts) lines.push_back(wide(name));
            }
            return lines;
        }
        case ENOTTY: return {port + L"it is not a serial port."};
        case EIO:
            return {port + L"it could not be opened: " + wide(std::strerror(EIO)) +
                    L" (there may be no serial port behind it)."};
        default:
            // errorCode is unsigned, so it is cast back to int for strerror.
            return {port + L"it could not be opened: " + wide(std::strerror(static_cast<int>(facts.errorCode))) + L"."};
    }
}

// How the device name came to its host path, and how to name another one.
std::vector<std::wstring> originLines(const OpenFailureFacts& facts) {
    // Default and NotSerial give the same advice. An empty foundNote shortens it to a single line.
    switch (facts.origin) {
        case SerialPathOrigin::Variable:
            return {L"The port was named with --port or DEVICE_COM2."};
        case SerialPathOrigin::Found:
            return {L"It is " + wide(facts.foundNote) + L". --port PATH names another port."};
        case SerialPathOrigin::Default:
        case SerialPathOrigin::NotSerial:
            if (facts.foundNote.empty()) return {L"--port PATH names the receiver's port."};
            return {L"Looking for the receiver: " + wide(facts.foundNote) + L".",
                    L"Plug the receiver in and start again, or name its port with --port PATH."};
    }
    // Reached only for an origin value outside the enum; it adds no lines.
    return {};
}

}  // namespace

// The command on a line of its own: a box wraps its text, and a command cut in two is misread.
std::vector<std::wstring> howToStop(const std::wstring& programName) {
    // Both the socket unit and the service are stopped, so socket activation cannot start gpsd
    // again on its own.
    if (programName == L"gpsd") return {L"Stop it with:", L"sudo systemctl stop gpsd.socket gpsd"};
    if (programName == L"ModemManager") return {L"Stop it with:", L"sudo systemctl stop ModemManager"};
    // Any other name, an empty one too, gets the general advice.
    return {L"Close that program."};
}

// Reason lines come first, then origin lines. The box joins them with "\n" and has no trailing
// newline. stderr gets each line in UTF-8, prefixed with "serial: ".
OpenFailureHelp describeOpenFailure(const OpenFailureFacts& facts) {
    std::vector<std::wstring> lines = reasonLines(facts);
    for (const std::wstring& line : originLines(facts)) lines.push_back(line);
    OpenFailureHelp help;
    for (const std::wstring& line : lines) {
        // The separator is only added once the text is non-empty, so it falls between lines and
        // never before the first.
        if (!help.boxText.empty()) help.boxText += L"\n";
        help.boxText += line;
        help.stderrLines.push_back("serial: " + toUtf8(line));
    }
    return help;
}

}  // namespace platform
