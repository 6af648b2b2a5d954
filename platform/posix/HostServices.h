// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux backends of the device services. A program's start installs them (runProgram, or a
// tool's main); program code reaches them only through platform/Services.h. Tests and tools that
// need one by name, or all of them, include this and link platform_host.
#pragma once

#include "platform/Services.h"

namespace platform {

// The host backend of every role; the message boxes and questions on standard error.
Services hostServices();
// Installs hostServices(), each role that instead gives taking the host's place (a test's fake
// clock on the host's ports).
void installHostServices(const Services& instead = {});

SerialPorts& hostSerialPorts();
Clock& hostClock();
Files& hostFiles();
// The table the build linked into this executable.
Resources& hostResources();
Processes& hostProcesses();
Power& hostPower();
Threads& hostThreads();
// Looks through /proc.
PortUsers& hostPortUsers();

}  // namespace platform
