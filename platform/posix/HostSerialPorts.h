// SPDX-License-Identifier: GPL-2.0-or-later
// The host's serial service: "COMn:" opened on the host device that DeviceNames maps it to. A
// failed open gets one line on standard error, with the holders when the port is busy; its
// explanation (platform/OpenFailureHelp.h) gathers the facts of this machine.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/PortCandidates.h"
#include "platform/SerialDevice.h"

namespace platform {

class HostSerialPorts : public SerialPorts {
public:
    // ports lists the USB serial ports an explanation names; it must outlive this service.
    explicit HostSerialPorts(PortCandidates& ports);

    std::unique_ptr<SerialDevice> open(const std::wstring& deviceName, uint32_t& errorCode) override;
    void explainOpenFailure(const std::wstring& deviceName) override;

private:
    struct Failure {
        std::string path;
        uint32_t errorCode = 0;
        uint64_t userActions = 0;
        bool operator==(const Failure&) const = default;
    };

    PortCandidates& ports_;
    std::mutex mutex_;
    std::map<std::wstring, Failure> failed_;     // the last open of the device failed so
    std::map<std::wstring, Failure> explained_;  // the failure explained last, until an open succeeds
};

}  // namespace platform
