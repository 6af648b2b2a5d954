// SPDX-License-Identifier: GPL-2.0-or-later
// The project's version, one for every program it builds (CMake's project VERSION): what
// --version prints.
#pragma once

namespace platform {

// The version text, e.g. "1.0.0".
const char* programVersion();

}  // namespace platform
