// SPDX-License-Identifier: GPL-2.0-or-later
// How Quarlen and Ferrovane read their command line and variable: the front end they choose,
// --help and --version, and what a bad argument or value gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ScopedEnv.h"
#include "platform/ProgramVersion.h"
#include "platform/RunProgram.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/FrontEndChoice.h"

using platform::ui::chooseFrontEnd;
using platform::ui::FrontEndKind;
using platform::ui::ProgramRequest;

// Each row is traced through chooseFrontEnd with the display passed in, not read from the host.
// The rows fix these rules: an argument beats the variable, the last front-end argument wins, and
// the first of --help and --version wins. A bad variable value is refused even when an argument
// chooses, yet --help still answers. For example, the variable "window" with "--console" gives
// Console with explicitChoice true.
TEST(FrontEndChoice, VariableAndArgumentsChooseAndDisplayDecidesOtherwise) {
    constexpr auto Run = ProgramRequest::Run, Help = ProgramRequest::Help, Version = ProgramRequest::Version;
    constexpr auto Window = FrontEndKind::Window, Console = FrontEndKind::Console;
    struct Case {
        const char* legend;
        const char* variable;
        std::vector<std::string> arguments;
        bool display;
        bool valid;
        bool badArgument;
        ProgramRequest request;
        FrontEndKind kind;
        // True only when the variable or an argument chose the kind. It is false when the display
        // decided, and false on --help and --version.
        bool explicitChoice;
    };
    const Case cases[] = {
        {"nothing asked, a display: the window", nullptr, {}, true, true, false, Run, Window, false},
        {"nothing asked, no display: the console", nullptr, {}, false, true, false, Run, Console, false},
        {"an empty variable is no choice", "", {}, false, true, false, Run, Console, false},
        {"the variable chooses the console beside a display", "console", {}, true, true, false, Run, Console, true},
        {"the variable asks for a window without a display", "window", {}, false, true, false, Run, Window, true},
        {"an argument wins over the variable", "window", {"--console"}, true, true, false, Run, Console, true},
        {"an argument chooses alone", nullptr, {"--window"}, false, true, false, Run, Window, true},
        {"the last of two arguments wins", nullptr, {"--window", "--console"}, true, true, false, Run, Console, true},
        {"a bad variable value is refused", "tty", {}, true, false, false, Run, Window, false},
        {"a bad value is refused even when an argument chooses", "both", {"--console"}, true, false, false, Run, Window, false},
        {"an unknown option is a bad argument", nullptr, {"--verbose"}, true, false, true, Run, Window, false},
        {"a word without dashes is a bad argument", nullptr, {"console"}, true, false, true, Run, Window, false},
        {"a single dash is a bad argument", nullptr, {"-h"}, true, false, true, Run, Window, false},
        {"--help asks for the help", nullptr, {"--help"}, true, true, false, Help, Window, false},
        {"--version asks for the version", nullptr, {"--version"}, false, true, false, Version, Console, false},
        {"--help answers whatever the variable holds", "tty", {"--help"}, true, true, false, Help, Window, false},
        {"--version beside a front-end argument", nullptr, {"--console", "--version"}, true, true, false, Version, Window, false},
        {"the first of --help and --version wins", nullptr, {"--version", "--help"}, true, true, false, Version, Window, false},
        {"an unknown argument is refused even after --help", nullptr, {"--help", "--bogus"}, true, false, true, Run, Window, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        auto choice = chooseFrontEnd("FERROVANE_FRONTEND", c.variable, c.arguments, c.display);
        EXPECT_EQ(choice.valid, c.valid);
        EXPECT_EQ(choice.badArgument, c.badArgument);
        EXPECT_EQ(choice.request, c.request);
        // A refused choice only has to carry some error text, so kind and explicitChoice are not
        // compared for those rows.
        if (!c.valid) {
            EXPECT_FALSE(choice.error.empty());
            continue;
        }
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.explicitChoice, c.explicitChoice);
    }
}

// ProgramArguments says which valued options a program takes. Ferrovane takes --port and --trace,
// Quarlen only --port, and a default ProgramArguments neither. An option the program does not take
// is an unknown argument.
TEST(FrontEndChoice, PortAndTraceTakeAValueWhereTheProgramTakesThem) {
    platform::ui::ProgramArguments ferrovane;
    ferrovane.port = true;
    ferrovane.traceVariable = "FERROVANE_TRACE";
    platform::ui::ProgramArguments quarlen;
    quarlen.port = true;
    struct Case {
        const char* legend;
        std::vector<std::string> arguments;
        const platform::ui::ProgramArguments& takes;
        bool valid;
        std::string port, trace, error;
    };
    // A value comes either as the next word or after "=". The word after --port is its value even
    // when it starts with dashes, so "--port --console" sets the port to "--console". A missing or
    // empty value is refused with an error that names the option.
    const Case cases[] = {
        {"a value after the option", {"--port", "/dev/ttyUSB0"}, ferrovane, true, "/dev/ttyUSB0", "", ""},
        {"a value after =", {"--port=/dev/serial/by-id/usb-FTDI-if00-port0", "--trace=t.txt"}, ferrovane, true,
         "/dev/serial/by-id/usb-FTDI-if00-port0", "t.txt", ""},
        {"beside the front end's arguments", {"--console", "--trace", "/tmp/t", "--port", "/dev/ttyACM0"}, ferrovane,
         true, "/dev/ttyACM0", "/tmp/t", ""},
        {"the last one given wins", {"--port", "/dev/ttyUSB0", "--port", "/dev/ttyUSB1"}, ferrovane, true,
         "/dev/ttyUSB1", "", ""},
        {"a value that looks like an option is a value", {"--port", "--console"}, ferrovane, true, "--console", "", ""},
        {"no value at the end", {"--port"}, ferrovane, false, "", "", "--port needs a value"},
        {"an empty value", {"--trace="}, ferrovane, false, "", "", "--trace needs a value"},
        {"Quarlen takes no --trace", {"--trace", "t.txt"}, quarlen, false, "", "", "unknown argument \"--trace\""},
        {"nor a program that takes neither", {"--port", "/dev/ttyUSB0"}, platform::ui::ProgramArguments{}, false, "", "",
         "unknown argument \"--port\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // There is no variable and no display, so only the valued options decide. Every refusal in
        // this table comes from an argument, which is why badArgument must equal !valid.
        const auto choice = chooseFrontEnd("FERROVANE_FRONTEND", nullptr, c.arguments, false, c.takes);
        EXPECT_EQ(choice.valid, c.valid);
        EXPECT_EQ(choice.badArgument, !c.valid);
        EXPECT_EQ(choice.port, c.port);
        EXPECT_EQ(choice.trace, c.trace);
        EXPECT_EQ(choice.error, c.error);
    }
    // The usage line lists --port and --trace only for a program that takes them, as the Quarlen
    // line just below shows.
    EXPECT_EQ(platform::ui::programUsage("Ferrovane", ferrovane),
              "usage: Ferrovane [--console | --window] [--port PATH] [--trace FILE] [--help] [--version]");
    EXPECT_EQ(platform::ui::programUsage("Quarlen", quarlen), "usage: Quarlen [--console | --window] [--port PATH] [--help] [--version]");
    // The help text is searched for each word below; only their presence is checked, not their
    // order or place.
    const std::string help = platform::ui::programHelp("Ferrovane", "FERROVANE_FRONTEND", "", ferrovane);
    for (const char* word : {"--port PATH", "--trace FILE", "FERROVANE_TRACE=FILE", "ferrovane/port", "0600"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

// The error for a bad value carries both the variable's name and the value it held.
TEST(FrontEndChoice, BadValueNamesTheVariable) {
    auto choice = chooseFrontEnd("FERROVANE_FRONTEND", "tty", {}, true);
    EXPECT_NE(choice.error.find("FERROVANE_FRONTEND"), std::string::npos);
    EXPECT_NE(choice.error.find("tty"), std::string::npos);
}

namespace {

// Counts how often the start-up runs, so a test can tell whether runProgram got as far as starting
// the application.
class CountingApp : public CWinApp {
public:
    bool StartUp() override {
        ++startUps;
        return false;
    }
    int startUps = 0;
};

struct Outcome {
    int status;
    std::string out, err;
    int startUps;
};

// Builds argv as main would receive it: the program name first, then the arguments, then a
// terminating null. The pointers point into words, which lives until runProgram returns.
Outcome RunQuarlen(const char* variable, const std::vector<std::string>& arguments,
                   const platform::ui::ProgramArguments& takes = {}) {
    testing_support::ScopedEnv frontEnd("QUARLEN_FRONTEND", variable);
    // No display: a run that got through would take the console, never a window.
    testing_support::ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    std::vector<std::string> words = {"quarlen"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    CountingApp app;
    // Both streams are captured around runProgram, so each test can demand exactly what went to
    // standard output and what went to standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = platform::runProgram(app, static_cast<int>(words.size()), argv.data(), "Quarlen",
                                      "QUARLEN_FRONTEND", "Installs the update.\n", takes);
    Outcome outcome{status, "", "", app.startUps};
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

}  // namespace

// A refused choice gives status 2, one line on standard error and nothing on standard output, and
// the start-up never runs. An unknown argument adds the usage after a semicolon; a bad variable
// value names the variable and lists the accepted values instead. "--help -x" is still refused,
// because --help does not stop the scan of the later arguments.
TEST(RunProgram, RefusesABadChoiceWithStatus2InOneLineOnStandardError) {
    const std::string usage = "usage: Quarlen [--console | --window] [--help] [--version]";
    struct Case {
        const char* legend;
        const char* variable;
        std::vector<std::string> arguments;
        std::string said;  // the whole of standard error
    };
    const Case cases[] = {
        {"unknown argument: its name and the usage", nullptr, {"--bogus"},
         "Quarlen: unknown argument \"--bogus\"; " + usage + "\n"},
        {"unknown argument after --help", nullptr, {"--help", "-x"}, "Quarlen: unknown argument \"-x\"; " + usage + "\n"},
        {"unknown variable value: the variable, no usage", "both", {},
         "Quarlen: QUARLEN_FRONTEND must be \"console\" or \"window\", not \"both\"\n"},
        {"an argument wins, but a bad value is still refused", "both", {"--console"},
         "Quarlen: QUARLEN_FRONTEND must be \"console\" or \"window\", not \"both\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const Outcome outcome = RunQuarlen(c.variable, c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, c.said);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.startUps, 0);
    }
}

// --help answers with status 0 even beside the bad value "tty". Its output begins with the usage,
// then the description that runProgram was given.
TEST(RunProgram, HelpAndVersionGoToStandardOutputWithStatus0AndStartNothing) {
    const Outcome help = RunQuarlen("tty", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.startUps, 0);
    const std::string begins = "usage: Quarlen [--console | --window] [--help] [--version]\nInstalls the update.\n";
    EXPECT_EQ(help.out.rfind(begins, 0), 0u) << help.out;
    for (const char* word : {"--console", "--window", "--help", "--version", "QUARLEN_FRONTEND", "DEVICE_COM2",
                             "DEVICE_ROOT", "XDG_DATA_HOME", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    // --version prints the program name and programVersion on one line, also with status 0 and no
    // start-up.
    const Outcome version = RunQuarlen(nullptr, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.startUps, 0);
    EXPECT_EQ(version.out, std::string("Quarlen ") + platform::programVersion() + "\n");
    EXPECT_STRNE(platform::programVersion(), "");
}

// The user's port travels to the programs this one starts, over a DEVICE_COM2 of the caller's.
TEST(RunProgram, APortGivenIsThePortOfTheProgramsItStarts) {
    // The caller's DEVICE_COM2 is set first, so the test shows that --port replaces it. After the
    // run, the process's variable holds the given path.
    testing_support::ScopedEnv callers("DEVICE_COM2", "/dev/ttyS0");
    platform::ui::ProgramArguments takes;
    takes.port = true;
    const Outcome outcome = RunQuarlen(nullptr, {"--console", "--port", "/dev/serial/by-id/usb-FTDI-if00-port0"}, takes);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.startUps, 1);
    EXPECT_STREQ(std::getenv("DEVICE_COM2"), "/dev/serial/by-id/usb-FTDI-if00-port0");
}

// The trace path lies in a folder that does not exist, so opening it fails. The failure is
// reported with the path and the system's error text, with status 2 and before any start-up.
TEST(RunProgram, ATraceFileThatCannotBeUsedStopsTheStartWithStatus2) {
    platform::ui::ProgramArguments takes;
    takes.traceVariable = "QUARLEN_TEST_TRACE";
    testing_support::ScopedEnv variable("QUARLEN_TEST_TRACE", "/proc/no-such-folder/trace.txt");
    const Outcome outcome = RunQuarlen(nullptr, {"--console"}, takes);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.startUps, 0);
    EXPECT_EQ(outcome.err, "Quarlen: cannot write the trace to /proc/no-such-folder/trace.txt: No such file or directory\n");
}

TEST(RunProgram, FrontEndArgumentsStillRunTheApplication) {
    // The console on an empty standard input: the start-up runs once and the status is 0.
    const Outcome outcome = RunQuarlen(nullptr, {"--console"});
    // The status stays 0 even though CountingApp's StartUp returns false.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.startUps, 1);
    EXPECT_EQ(outcome.err, "");
}
