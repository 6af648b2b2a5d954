// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver search's candidates in a test: ports (ptys, often the simulator's) offered as USB
// serial ports of a chosen vendor and product. Each open is recorded, then made by the real
// serial layer.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/PortCandidates.h"

namespace testing_support {

class RecordingPortCandidates : public platform::PortCandidates {
public:
    explicit RecordingPortCandidates(std::vector<platform::PortCandidate> ports = {}) : ports_(std::move(ports)) {}

    std::vector<platform::PortCandidate> list() override;
    std::unique_ptr<platform::SerialDevice> open(const std::string& path, uint32_t& errorCode) override;

    // The paths opened, in order.
    std::vector<std::string> opened() const;
    int lists() const;

private:
    std::vector<platform::PortCandidate> ports_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    int lists_ = 0;
};

// Vendor and product of a few adapters, as sysfs gives them.
constexpr uint16_t Ftdi = 0x0403, Ft232r = 0x6001;
constexpr uint16_t Prolific = 0x067b, Pl2303 = 0x2303;
constexpr uint16_t Arduino = 0x2341, Uno = 0x0043;

}  // namespace testing_support
