// The Linux backends of the device services, and the registry's fallback to them: a service
// left uninstalled is its host backend. Programs reach them only through platform/Services.h;
// tests and tools that need one by name (or all of them back) include this and link
// platform_host.
#pragma once

#include "platform/Services.h"

namespace platform {

// Back to the host backends for every service (the message boxes to standard error).
void installHostServices();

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
