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

struct FrontEndChoice {
    bool valid = true;        // false: error says what is wrong with the request
    bool badArgument = false; // not valid because of an argument (not the variable): show the usage
    ProgramRequest request = ProgramRequest::Run;
    FrontEndKind kind = FrontEndKind::Console;
    bool explicitChoice = false;  // asked for by the variable or an argument, not guessed
    std::string error;
};

// variableValue: the variable's value, null when it is not set. arguments: the program's
// arguments after its name; "--console" and "--window" choose and win over the variable.
// displayAvailable: a display to open windows on is there.
// "--help" and "--version" ask for their text whatever the variable holds; an unknown argument
// is refused even beside them. The first of --help and --version given wins.
FrontEndChoice chooseFrontEnd(const std::string& variableName, const char* variableValue,
                              const std::vector<std::string>& arguments, bool displayAvailable);

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool displayAvailable();

// One line without its end: "usage: NAME [--console | --window] [--help] [--version]".
std::string programUsage(const std::string& programName);

// The text of --help: the usage, about (what the program does, lines that end in "\n"), the
// arguments, the variables that choose the front end and map the device's names, and the exit
// statuses.
std::string programHelp(const std::string& programName, const std::string& variableName, const std::string& about);

}  // namespace platform::ui
