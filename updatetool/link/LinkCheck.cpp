// Reads the receiver's firmware version through GpsPort and, with --repair, runs the repair
// sequence: the receiver link on its own, for a first look at a port and a receiver.
#include <cstdio>
#include <cstring>

#include "platform/DeviceNames.h"
#include "platform/Services.h"
#include "platform/console/ConsoleText.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReturnToNmea.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/state/ProgramState.h"

int main(int argc, char** argv) {
    bool repair = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repair") == 0) {
            repair = true;
        } else {
            std::fprintf(stderr, "usage: %s [--repair]\n  COM2: is %s (set DEVICE_COM2 to change it)\n", argv[0],
                         platform::hostSerialPath(L"COM2:").c_str());
            return 2;
        }
    }
    platform::installHostServices();
    std::printf("COM2: is %s\n", platform::hostSerialPath(L"COM2:").c_str());
    std::fflush(stdout);

    OpenGpsPort(false);
    OpenGpsPort(true);
    const bool read = ReadFirmwareVersion();
    // The receiver chose these bytes: quoted, so none of them reaches the terminal as a control.
    std::printf("firmware version: %s\n", read ? platform::console::quote(currentVersion).c_str() : "(not read)");
    std::fflush(stdout);
    OpenGpsPort(false);
    if (!repair) return read ? 0 : 1;

    std::printf("repair: running (up to two attempts at 38400, then two at 57600)...\n");
    std::fflush(stdout);
    const bool repaired = RunRepair();
    std::printf("repair: %s\n", repaired ? "Check successfully." : "Check&Repair fail.");
    if (repaired) std::printf("version line seen: %s\n", platform::console::quote(currentVersion).c_str());
    return repaired ? 0 : 1;
}
