// A dialog program's start: picks its front end (window or console), installs it, runs the
// application object's start-up on the calling thread and returns the exit status for main.
// How the choice is made is in the README ("Choosing the front end"): --console and --window
// win over the variable frontEndVariable; a bad choice gives status 2 and a message. --help
// prints the usage, about (what the program does, lines ending in "\n") and the options;
// --version prints the project's version; both on standard output, status 0.
#pragma once

class CWinApp;

namespace platform {

int runProgram(CWinApp& app, int argc, char** argv, const char* programName, const char* frontEndVariable,
               const char* about);

}  // namespace platform
