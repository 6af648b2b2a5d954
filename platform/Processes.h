// SPDX-License-Identifier: GPL-2.0-or-later
// Starting another program by its device file name, as the device starts one by path.
#pragma once

#include <string>

namespace platform {

class Processes {
public:
    virtual ~Processes() = default;
    // Starts the program at a device file name ("\Ferrovane.exe" is the file of that name in
    // the root folder). It gets no arguments beyond its own name, inherits the environment
    // and no descriptor beyond standard input, output and error, is not waited for, and
    // outlives the caller. A program this process installed at that name (Files::copy) is
    // started as the very file written, whatever was renamed over the name since; otherwise
    // what the name holds, if it is a file. False when it could not be started (a line on
    // standard error names the host path).
    virtual bool start(const std::wstring& programName) = 0;
};

}  // namespace platform
