// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/FrontEndChoice.h"

#include <cstdlib>
#include <tuple>

namespace platform::ui {

namespace {

// Maps the two front-end words to their kind. Any other word, including the empty one, returns
// false and leaves kind untouched, so a failed parse never disturbs the kind already held.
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
                              const std::vector<std::string>& arguments, bool displayAvailable,
                              const ProgramArguments& takes) {
    FrontEndChoice choice;
    // This is the guess used when neither the variable nor an argument chooses: the window only
    // where a display was reported, else the console.
    choice.kind = displayAvailable ? FrontEndKind::Window : FrontEndKind::Console;
    // Arguments first: --help must answer even when the variable holds nonsense.
    bool argumentChose = false;
    // Keeps the argument's kind apart from choice.kind, so the variable can still be checked and
    // the argument win afterwards. When both --console and --window are given, the last one wins.
    FrontEndKind argumentKind = choice.kind;
    // Every argument error goes through here. It marks the failure as the command line's, so the
    // caller shows the usage. It also resets request to Run, so an earlier --help cannot hide the
    // error.
    auto refuse = [&](const std::string& error) {
        choice.valid = false;
        choice.badArgument = true;
        choice.request = ProgramRequest::Run;
        choice.error = error;
        return choice;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only "--" followed by exactly a front-end word chooses. For example, "--window" parses
        // "window", while "-window" or "--windows" falls through to the checks below.
        if (argument.rfind("--", 0) == 0 && parseKind(argument.substr(2), argumentKind)) {
            argumentChose = true;
            continue;
        }
        // "--port PATH" or "--port=PATH"; the same for --trace.
        std::string* valueOf = nullptr;
        std::string option;
        // Each option the program takes is tried in turn; one it does not take is skipped, so that
        // text ends as an unknown argument. Both forms write straight into the choice, so a later
        // occurrence overwrites an earlier one.
        for (auto [name, field, taken] : {std::tuple{"--port", &choice.port, takes.port},
                                          std::tuple{"--trace", &choice.trace, takes.traceVariable != nullptr}}) {
            if (!taken) continue;
            const std::string prefix = std::string(name) + "=";
            if (argument == name) {
                // A bare option as the last argument has no value to take, so it is refused here.
                if (i + 1 >= arguments.size()) return refuse(std::string(name) + " needs a value");
                *field = arguments[++i];
            } else if (argument.rfind(prefix, 0) == 0) {
                *field = argument.substr(prefix.size());
            } else {
                continue;
            }
            // valueOf only records which field matched, for the emptiness check below.
            valueOf = field;
            option = name;
        }
        if (valueOf != nullptr) {
            // This catches "--port=" as well as a separate value that is the empty string.
            if (valueOf->empty()) return refuse(option + " needs a value");
            continue;
        }
        if (argument == "--help" || argument == "--version") {
            // Only the first of --help and --version sets the request. For example, "--version
            // --help" asks for the version; the later one is accepted and ignored.
            if (choice.request == ProgramRequest::Run)
                choice.request = argument == "--help" ? ProgramRequest::Help : ProgramRequest::Version;
            continue;
        }
        // An unknown argument is refused even after --help, because every argument is examined
        // before any request is returned.
        return refuse("unknown argument \"" + argument + "\"");
    }
    // A help or version request returns before the variable is read, so a bad value there cannot
    // stop it.
    if (choice.request != ProgramRequest::Run) return choice;
    // An unset or empty variable keeps the display-based guess and does not count as an explicit
    // choice.
    if (variableValue != nullptr && *variableValue != '\0') {
        if (!parseKind(variableValue, choice.kind)) {
            // This error leaves badArgument false, which tells the caller that the variable, not
            // the command line, is at fault.
            choice.valid = false;
            choice.error = variableName + " must be \"console\" or \"window\", not \"" + variableValue + "\"";
            return choice;
        }
        choice.explicitChoice = true;
    }
    // This is applied after the variable's check, so an argument overrides a valid variable. An
    // invalid variable value still fails above, even when an argument chose.
    if (argumentChose) {
        choice.kind = argumentKind;
        choice.explicitChoice = true;
    }
    return choice;
}

bool displayAvailable() {
    // A variable that is set but empty does not count; either one being non-empty is enough.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::string programUsage(const std::string& programName, const ProgramArguments& takes) {
    return "usage: " + programName + " [--console | --window]" + (takes.port ? " [--port PATH]" : "") +
           (takes.traceVariable ? " [--trace FILE]" : "") + " [--help] [--version]";
}

std::string programHelp(const std::string& programName, const std::string& variableName, const std::string& about,
                        const ProgramArguments& takes) {
    std::string port, trace, traceVariable;
    // The port text gets its ";" and its second line only when the program gave portUse.
    if (takes.port)
        port = std::string("  --port PATH the receiver's serial port (/dev/ttyUSB0, /dev/serial/by-id/...); it wins\n")
               + "              over DEVICE_COM2" + (takes.portUse ? ";" : "") + "\n" +
               (takes.portUse ? "              " + std::string(takes.portUse) + "\n" : std::string());
    if (takes.traceVariable) {
        trace = "  --trace FILE  append every byte on the serial line, both ways, with the time and\n"
                "              the rate, to FILE, for a problem report (created with mode 0600)\n";
        traceVariable = "  " + std::string(takes.traceVariable) + "=FILE   the same as --trace FILE, which wins over it\n";
    }
    return programUsage(programName, takes) + "\n" + about +
           "\n"
           "  --console   the dialog on the console: its events as lines on standard output, the\n"
           "              user's actions as lines on standard input (ok, press <button>, close, ...)\n"
           "  --window    the dialog in a window (exit status 2 when none can be opened)\n" + port + trace +
           "  --help      print this help and exit\n"
           "  --version   print the version and exit\n"
           "\n"
           "Environment:\n"
           "  " + variableName + "=console|window   the same as --console or --window, which win over it;\n"
           "              unset: the window when a display is there, else the console\n" + traceVariable +
           "  DEVICE_COM2   the receiver's serial device for COM2: (default: the port the update tool\n"
           "                finds on the USB serial ports and remembers in $XDG_CONFIG_HOME/ferrovane/port,\n"
           "                else /dev/ttyS1)\n"
           "  DEVICE_ROOT   the folder that stands for the device's root folder (default\n"
           "                $XDG_DATA_HOME/device-root, or ~/.local/share/device-root)\n"
           "\n"
           "Exit status: 0 when the dialog has ended" +
           (takes.failureStatus ? std::string("; ") + takes.failureStatus : std::string()) +
           "; 2 on a bad argument or " + variableName + " value,\n"
           "or when a window was asked for and none can be opened" +
           (takes.traceVariable ? ", or the trace file cannot be used" : "") + ".\n";
}

}  // namespace platform::ui
