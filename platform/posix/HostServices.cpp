#include "platform/posix/HostServices.h"

namespace platform {

void installHostServices() { install(Services{}); }

// Read afresh at each call: a test may install its own service at any time.
SerialPorts& serialPorts() { return services().serial ? *services().serial : hostSerialPorts(); }
Clock& clock() { return services().clock ? *services().clock : hostClock(); }
Files& files() { return services().files ? *services().files : hostFiles(); }
Resources& resources() { return services().resources ? *services().resources : hostResources(); }
Processes& processes() { return services().processes ? *services().processes : hostProcesses(); }
Power& power() { return services().power ? *services().power : hostPower(); }
Threads& threads() { return services().threads ? *services().threads : hostThreads(); }
PortUsers& portUsers() { return services().portUsers ? *services().portUsers : hostPortUsers(); }

}  // namespace platform
