#include "platform/ui/FrontEndChoice.h"

#include <cstdlib>

namespace platform::ui {

namespace {

bool parseKind(const std::string& word, FrontEndKind& kind) {
    if (word == "console") {
        kind = FrontEndKind::Console;
        return true;
    }
    if (word == "window") {
        kind = FrontEndKind::Window;
        return true;
    }
    return false;
}

}  // namespace

FrontEndChoice chooseFrontEnd(const std::string& variableName, const char* variableValue,
                              const std::vector<std::string>& arguments, bool displayAvailable) {
    FrontEndChoice choice;
    choice.kind = displayAvailable ? FrontEndKind::Window : FrontEndKind::Console;
    // Arguments first: --help must answer even when the variable holds nonsense.
    bool argumentChose = false;
    FrontEndKind argumentKind = choice.kind;
    for (const auto& argument : arguments) {
        if (argument.rfind("--", 0) == 0 && parseKind(argument.substr(2), argumentKind)) {
            argumentChose = true;
            continue;
        }
        if (argument == "--help" || argument == "--version") {
            if (choice.request == ProgramRequest::Run)
                choice.request = argument == "--help" ? ProgramRequest::Help : ProgramRequest::Version;
            continue;
        }
        choice.valid = false;
        choice.badArgument = true;
        choice.request = ProgramRequest::Run;
        choice.error = "unknown argument \"" + argument + "\"";
        return choice;
    }
    if (choice.request != ProgramRequest::Run) return choice;
    if (variableValue != nullptr && *variableValue != '\0') {
        if (!parseKind(variableValue, choice.kind)) {
            choice.valid = false;
            choice.error = variableName + " must be \"console\" or \"window\", not \"" + variableValue + "\"";
            return choice;
        }
        choice.explicitChoice = true;
    }
    if (argumentChose) {
        choice.kind = argumentKind;
        choice.explicitChoice = true;
    }
    return choice;
}

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::string programUsage(const std::string& programName) {
    return "usage: " + programName + " [--console | --window] [--help] [--version]";
}

std::string programHelp(const std::string& programName, const std::string& variableName, const std::string& about) {
    return programUsage(programName) + "\n" + about +
           "\n"
           "  --console   the dialog on the console: its events as lines on standard output, the\n"
           "              user's actions as lines on standard input (ok, press <button>, close, ...)\n"
           "  --window    the dialog in a window (exit status 2 when none can be opened)\n"
           "  --help      print this help and exit\n"
           "  --version   print the version and exit\n"
           "\n"
           "Environment:\n"
           "  " + variableName + "=console|window   the same as --console or --window, which win over it;\n"
           "              unset: the window when a display is there, else the console\n"
           "  DEVICE_COM2   the receiver's serial device for COM2: (default /dev/ttyS1)\n"
           "  DEVICE_ROOT   the folder that stands for the device's root folder (default\n"
           "                $XDG_DATA_HOME/device-root, or ~/.local/share/device-root)\n"
           "\n"
           "Exit status: 0 when the dialog has ended; 2 on a bad argument or " + variableName + " value,\n"
           "or when a window was asked for and none can be opened.\n";
}

}  // namespace platform::ui
