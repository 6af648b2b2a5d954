// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the receiver's firmware version through GpsPort and, with --repair, runs the repair
// sequence: the receiver link on its own, for a first look at a port and a receiver.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/DeviceNames.h"
#include "platform/ProgramVersion.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/posix/HostServices.h"
#include "platform/posix/ProgramSerialPorts.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReturnToNmea.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/state/ProgramState.h"

namespace {

// Also appended to every argument error on standard error.
constexpr const char* Usage =
    "usage: ferrovane-linkcheck [--repair] [--port PATH] [--trace FILE] [--help] [--version]";

void printHelp() {
    std::printf("%s\n"
                "Reads the GPS receiver's firmware version on COM2: with the update tool's own link code\n"
                "and, with --repair, then runs the repair sequence (the receiver switched back to NMEA\n"
                "output). Message boxes are printed on standard error.\n"
                "\n"
                "  --repair      run the repair sequence after the version read\n"
                "  --port PATH   the receiver's serial port (/dev/ttyUSB0, /dev/serial/by-id/...); it wins\n"
                "                over DEVICE_COM2; without either, the receiver is looked for on the USB\n"
                "                serial ports, as Ferrovane does\n"
                "  --trace FILE  append every byte on the serial line, both ways, to FILE (also\n"
                "                FERROVANE_TRACE=FILE)\n"
                "  --help        print this help and exit\n"
                "  --version     print the version and exit\n"
                "\n"
                "COM2: is $DEVICE_COM2 when set, else the receiver found on the USB serial ports (and\n"
                "remembered in $XDG_CONFIG_HOME/ferrovane/port), else /dev/ttyS1; now: %s.\n"
                "\n"
                "Exit status: 0 the version was read (with --repair: the repair succeeded), 1 it was not\n"
                "(the repair failed), 2 a bad argument or a trace file that cannot be used.\n",
                Usage, platform::serialPathOrigin(L"COM2:") == platform::SerialPathOrigin::Variable
                           ? platform::hostSerialPath(L"COM2:").c_str()
                           : "looked for when the program runs");
}

// "--name VALUE" or "--name=VALUE" at argv[i] (moving i past a separate value): true with value
// set, empty when it is missing; false when argv[i] is another argument.
bool optionValue(int argc, char** argv, int& i, const char* name, std::string& value) {
    // Needed for the "--name=VALUE" form, where the value starts right after the name and its "=".
    const size_t length = std::strlen(name);
    if (std::strcmp(argv[i], name) == 0) {
        // i moves only when a separate value follows; a missing one gives an empty value, which
        // main rejects with status 2.
        value = i + 1 < argc ? argv[++i] : "";
        return true;
    }
    // The "=" must come right after the name, so "--portx" is not taken as "--port".
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
        value = argv[i] + length + 1;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool repair = false;
    const char* request = nullptr;  // the first of --help and --version
    std::string port, trace;
    for (int i = 1; i < argc; ++i) {
        bool taken = false;
        // taken keeps the second option from testing argv[i] after the first has moved i onto its
        // separate value.
        for (auto [name, value] : {std::pair{"--port", &port}, std::pair{"--trace", &trace}}) {
            if (taken || !optionValue(argc, argv, i, name, *value)) continue;
            // "--port" as the last argument and "--port=" both reach here empty.
            if (value->empty()) {
                std::fprintf(stderr, "ferrovane-linkcheck: %s needs a value; %s\n", name, Usage);
                return 2;
            }
            taken = true;
        }
        if (taken) continue;
        if (std::strcmp(argv[i], "--repair") == 0) {
            repair = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0) {
            // Only the first of the two is acted on, but parsing goes on, so an unknown argument
            // later still ends with status 2.
            if (request == nullptr) request = argv[i];
        } else {
            std::fprintf(stderr, "ferrovane-linkcheck: unknown argument \"%s\"; %s\n", argv[i], Usage);
            return 2;
        }
    }
    if (request != nullptr) {
        if (std::strcmp(request, "--help") == 0) printHelp();
        else std::printf("ferrovane-linkcheck %s\n", platform::programVersion());
        // Status 1 when standard output could not be flushed or written, so a lost help or version
        // text is not reported as success.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    platform::installHostServices();
    platform::ProgramSerialPorts serial;
    std::string traceError;
    // A start failure is printed with the text it returns and exits with 2, the status the help
    // gives for an unusable trace file.
    if (!serial.start({"ferrovane-linkcheck", true, port, trace, "FERROVANE_TRACE"}, traceError)) {
        std::fprintf(stderr, "ferrovane-linkcheck: %s\n", traceError.c_str());
        return 2;
    }

    // Closing first does nothing when no handle is held, so the pair always ends in a fresh open
    // at 4800.
    OpenGpsPort(false);
    OpenGpsPort(true);
    // After the first open: it is the one that looks for the receiver when no port is named.
    std::printf("COM2: is %s\n", platform::hostSerialPath(L"COM2:").c_str());
    std::fflush(stdout);
    // On success currentVersion holds the version text printed below.
    const bool read = ReadFirmwareVersion();
    // The receiver chose these bytes: quoted, so none of them reaches the terminal as a control.
    std::printf("firmware version: %s\n", read ? platform::quote(currentVersion).c_str() : "(not read)");
    std::fflush(stdout);
    // Closed before either exit or the repair, which opens the port itself in ReturnToNmea.
    OpenGpsPort(false);
    if (!repair) return read ? 0 : 1;

    std::printf("repair: running (up to two attempts at 38400, then two at 57600)...\n");
    std::fflush(stdout);
    // RunRepair releases the ports and files and sets workerDone before it returns, whatever the
    // outcome.
    const bool repaired = RunRepair();
    std::printf("repair: %s\n", repaired ? "Check successfully." : "Check&Repair fail.");
    // Quoted for the same reason as the version line above.
    if (repaired) std::printf("version line seen: %s\n", platform::quote(currentVersion).c_str());
    return repaired ? 0 : 1;
}
