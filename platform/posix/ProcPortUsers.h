// SPDX-License-Identifier: GPL-2.0-or-later
// The host's PortUsers: the users of a serial device, found through /proc.
#pragma once

#include <string>
#include <vector>

#include "platform/PortUsers.h"

namespace platform {

class ProcPortUsers : public PortUsers {
public:
    // procFolder: where the processes are listed. daemonName: the program runningGpsd() looks
    // for. A test looks for a name of its own, or in a folder of its own, so that other programs
    // on the machine never see a gpsd that the test made up.
    explicit ProcPortUsers(std::string procFolder = "/proc", std::string daemonName = "gpsd");

    std::vector<PortUser> holdersOf(const std::wstring& deviceName) override;
    // The same for a host path.
    std::vector<PortUser> holdersOfPath(const std::string& path);
    // Whether this process has the device at path open.
    static bool openHere(const std::string& path);
    std::vector<PortUser> runningGpsd() override;

private:
    std::string procFolder_;
    std::string daemonName_;
};

}  // namespace platform
