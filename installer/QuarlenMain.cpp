// SPDX-License-Identifier: GPL-2.0-or-later
// Quarlen's start: the platform picks the front end and runs the application object.
#include "installer/CInstallerApp.h"
#include "platform/RunProgram.h"

// The one application object, for the whole run.
CInstallerApp theApp;

namespace {

// What --help says the program does.
constexpr const char* About =
    "Installs a firmware update of the GPS receiver: on OK it writes the three files it carries\n"
    "(dlgsp2.bin, Ferrovane.exe and Kelvo300_GPS_Firmware_R10.s) into the device's root folder,\n"
    "starts Ferrovane.exe from there and closes; Exit closes it without writing anything.\n"
    "The Ferrovane it starts picks its own front end (FERROVANE_FRONTEND).\n";

}  // namespace

int main(int argc, char** argv) {
    platform::ui::ProgramArguments takes;
    takes.port = true;
    takes.portUse = "Quarlen passes it on to the Ferrovane it starts";
    return platform::runProgram(theApp, argc, argv, "Quarlen", "QUARLEN_FRONTEND", About, takes);
}
