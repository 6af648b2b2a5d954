// SPDX-License-Identifier: GPL-2.0-or-later
// The power status from the kernel's power-supply class (/sys/class/power_supply).
//   a Mains or USB supply online                       -> on line (1)
//   supplies present, none online, a battery discharging -> off line (0)
//   no supply folder, or nothing that tells            -> unknown (255): a desktop updates
//   the folder exists but cannot be read               -> the query fails
#pragma once

#include <string>

#include "platform/Power.h"

namespace platform {

class SysfsPower : public Power {
public:
    explicit SysfsPower(std::string folder = "/sys/class/power_supply") : folder_(std::move(folder)) {}
    bool query(PowerStatus& out) override;

private:
    std::string folder_;
};

}  // namespace platform
