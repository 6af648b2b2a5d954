// SPDX-License-Identifier: GPL-2.0-or-later
// Ferrovane's start: the platform picks the front end and runs the application object.
#include "platform/RunProgram.h"
#include "updatetool/ui/CUpdateToolApp.h"

// The one application object, for the whole run.
CUpdateToolApp theApp;

namespace {

// What --help says the program does.
constexpr const char* About =
    "Updates the firmware of the GPS receiver on the serial port COM2: with dlgsp2.bin (the\n"
    "loader) and Kelvo300_GPS_Firmware_R10.s (the firmware) from the device's root folder. It\n"
    "shows the receiver's current version; Update, with external power, re-flashes it.\n";

}  // namespace

int main(int argc, char** argv) {
    platform::ui::ProgramArguments takes;
    takes.port = true;
    takes.portUse = "without either, Ferrovane looks for the receiver on the USB serial ports";
    takes.traceVariable = "FERROVANE_TRACE";
    takes.failureStatus = "1 when the last update that started showed a\nfailure box";
    return platform::runProgram(theApp, argc, argv, "Ferrovane", "FERROVANE_FRONTEND", About, takes, true);
}
