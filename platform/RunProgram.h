// SPDX-License-Identifier: GPL-2.0-or-later
// A dialog program's start: installs the host's services, picks its front end (window or
// console), installs it, runs the application object's start-up on the calling thread and
// returns the exit status for main.
// How the choice is made is in docs/console.md ("Choosing the front end"): --console and --window
// win over the variable frontEndVariable; a bad choice gives status 2 and a message. --help
// prints the usage, about (what the program does, lines ending in "\n") and the options;
// --version prints the project's version; both on standard output, status 0.
// takes: the program's other arguments. --port PATH names the receiver's port for the program and
// every program it starts (as DEVICE_COM2 does, and over it); --trace FILE, or the trace variable,
// records the serial line (platform/posix/ProgramSerialPorts.h); searchForReceiver: with no port
// named, the program looks for the receiver on the USB serial ports at its first open.
#pragma once

#include "platform/ui/FrontEndChoice.h"

class CWinApp;

namespace platform {

int runProgram(CWinApp& app, int argc, char** argv, const char* programName, const char* frontEndVariable,
               const char* about, const ui::ProgramArguments& takes = {}, bool searchForReceiver = false);

}  // namespace platform
