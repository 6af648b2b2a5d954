// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/SimTypes.h"

namespace sim {

// A value outside the five enumerators, for example one cast from a plain number, falls past the
// switch to "?".
const char* modeName(Mode mode) {
    switch (mode) {
    case Mode::Nmea: return "NMEA";
    case Mode::SirfBinary: return "SiRF binary";
    case Mode::BootMode: return "boot mode";
    case Mode::LoaderUpload: return "loader upload";
    case Mode::LoaderRunning: return "loader running";
    }
    return "?";
}

}  // namespace sim
