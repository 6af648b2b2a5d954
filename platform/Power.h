// SPDX-License-Identifier: GPL-2.0-or-later
// The power status: whether the device runs on external power.
#pragma once

#include <cstdint>

namespace platform {

namespace AcLine {
constexpr uint8_t Offline = 0;
constexpr uint8_t Online = 1;
constexpr uint8_t Unknown = 255;
}  // namespace AcLine

struct PowerStatus {
    uint8_t acLineStatus = AcLine::Unknown;
};

class Power {
public:
    virtual ~Power() = default;
    // Fresh values, read at the call. False when the query itself failed (out is then untouched).
    virtual bool query(PowerStatus& out) = 0;
};

}  // namespace platform
