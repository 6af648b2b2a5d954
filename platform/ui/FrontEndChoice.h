// SPDX-License-Identifier: GPL-2.0-or-later
// Which front end a program runs on: the window where a display is there and the window front
// end is built, the console otherwise; an environment variable or an argument chooses
// explicitly. Also the program's other arguments, --help and --version, and their texts.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

enum class FrontEndKind { Window, Console };

// What the command line asks for: run the dialog, or print the help or the version and stop.
enum class ProgramRequest { Run, Help, Version };

// The arguments a program takes beside the front end's, --help and --version.
struct ProgramArguments {
    bool port = false;               // --port PATH: the receiver's serial port
    const char* portUse = nullptr;   // one line for --help: what else the program does with it
    const char* traceVariable = nullptr;  // --trace FILE and this variable; null: no trace
    const char* failureStatus = nullptr;  // for --help: "1 when ...", the status of a failure
};

struct FrontEndChoice {
    bool valid = true;        // false: error says what is wrong with the request
    bool badArgument = false; // not valid because of an argument (not the variable): show the usage
    ProgramRequest request = ProgramRequest::Run;
    FrontEndKind kind = FrontEndKind::Console;
    bool explicitChoice = false;  // asked for by the variable or an argument, not guessed
    std::string error;
    std::string port;   // --port PATH; empty when not given
    std::string trace;  // --trace FILE; empty when not given (the variable is the caller's)
};

// variableValue: the variable's value, null when it is not set. arguments: the program's
// arguments after its name; "--console" and "--window" choose and win over the variable.
// displayAvailable: a display to open windows on is there.
// "--help" and "--version" ask for their text whatever the variable holds; an unknown argument
// is refused even beside them. The first of --help and --version given wins. takes: what else the
// program takes ("--port PATH" or "--port=PATH", the same for --trace; the last one given wins;
// an empty or missing value is a bad argument).
FrontEndChoice chooseFrontEnd(const std::string& variableName, const char* variableValue,
                              const std::vector<std::string>& arguments, bool displayAvailable,
                              const ProgramArguments& takes = {});

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool displayAvailable();

// One line without its end: "usage: NAME [--console | --window] [--help] [--version]", with
// "[--port PATH]" and "[--trace FILE]" before --help when the program takes them.
std::string programUsage(const std::string& programName, const ProgramArguments& takes = {});

// The text of --help: the usage, about (what the program does, lines that end in "\n"), the
// arguments, the variables that choose the front end and map the device's names, and the exit
// statuses.
std::string programHelp(const std::string& programName, const std::string& variableName, const std::string& about,
                        const ProgramArguments& takes = {});

}  // namespace platform::ui
