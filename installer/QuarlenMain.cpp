// Quarlen's start: the platform picks the front end and runs the application object.
#include "installer/CInstallerApp.h"
#include "platform/RunProgram.h"

// The one application object, for the whole run.
CInstallerApp theApp;

int main(int argc, char** argv) { return platform::runProgram(theApp, argc, argv, "Quarlen", "QUARLEN_FRONTEND"); }
