// SPDX-License-Identifier: GPL-2.0-or-later
// The USB serial ports a receiver may sit behind, for the search that finds it (ttyUSB: FTDI,
// PL2303, CP210x, CH340 and others; ttyACM: receivers that speak USB themselves).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialDevice.h"

namespace platform {

struct PortCandidate {
    std::string path;        // "/dev/ttyUSB0"
    std::string byId;        // "/dev/serial/by-id/usb-FTDI_..._A1B2C3-if00-port0"; empty when none
    uint16_t usbVendor = 0;  // from the USB device the port belongs to; 0 when unknown
    uint16_t usbProduct = 0;

    bool operator==(const PortCandidate&) const = default;
};

class PortCandidates {
public:
    virtual ~PortCandidates() = default;
    // The ports there are now, by path in name order (ttyUSB2 before ttyUSB10).
    virtual std::vector<PortCandidate> list() = 0;
    // Opens a listed port to listen to it, exclusively as SerialPorts::open does. Null with
    // errorCode set on failure: EBUSY when another program has it open.
    virtual std::unique_ptr<SerialDevice> open(const std::string& path, uint32_t& errorCode) = 0;
};

}  // namespace platform
