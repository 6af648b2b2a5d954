// SPDX-License-Identifier: GPL-2.0-or-later
// The host's USB serial ports: /dev/ttyUSB* and /dev/ttyACM*, each with its /dev/serial/by-id
// name and the USB vendor and product of the device it belongs to, read from sysfs.
#pragma once

#include <string>

#include "platform/PortCandidates.h"

namespace platform {

class SysfsPortCandidates : public PortCandidates {
public:
    // The roots stand in for /dev and /sys in a test.
    explicit SysfsPortCandidates(std::string devRoot = "/dev", std::string sysRoot = "/sys");

    std::vector<PortCandidate> list() override;
    // The serial layer's exclusive open; EBUSY as well when /proc shows another process with the
    // device open (a program that took it without a lock).
    std::unique_ptr<SerialDevice> open(const std::string& path, uint32_t& errorCode) override;

private:
    std::string devRoot_;
    std::string sysRoot_;
};

}  // namespace platform
