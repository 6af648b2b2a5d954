// Ferrovane's start: the platform picks the front end and runs the application object.
#include "platform/RunProgram.h"
#include "updatetool/ui/CUpdateToolApp.h"

// The one application object, for the whole run.
CUpdateToolApp theApp;

int main(int argc, char** argv) { return platform::runProgram(theApp, argc, argv, "Ferrovane", "FERROVANE_FRONTEND"); }
