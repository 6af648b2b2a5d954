// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/RunProgram.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ProgramSignals.h"
#include "platform/ProgramVersion.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "platform/posix/HostServices.h"
#include "platform/posix/ProgramSerialPorts.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/FrontEndChoice.h"
#include "platform/ui/WindowFrontEnd.h"

namespace platform {

int runProgram(CWinApp& app, int argc, char** argv, const char* programName, const char* frontEndVariable,
               const char* about, const ui::ProgramArguments& takes, bool searchForReceiver) {
    // First, before any thread starts: a signal must not kill the program mid-update either.
    ProgramSignals signals;
    // The program runs on this machine's services; nothing else puts them in place.
    installHostServices();
    // A reader that goes away (a script's pipe) must not kill the program mid-update.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto choice = ui::chooseFrontEnd(frontEndVariable, std::getenv(frontEndVariable), arguments,
                                     ui::displayAvailable(), takes);
    if (!choice.valid) {
        const std::string usage = choice.badArgument ? "; " + ui::programUsage(programName, takes) : "";
        std::fprintf(stderr, "%s: %s%s\n", programName, choice.error.c_str(), usage.c_str());
        return 2;
    }
    if (choice.request != ui::ProgramRequest::Run) {
        if (choice.request == ui::ProgramRequest::Help)
            std::fputs(ui::programHelp(programName, frontEndVariable, about, takes).c_str(), stdout);
        else
            std::printf("%s %s\n", programName, programVersion());
        // A text that did not reach its reader is no success.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }

    ProgramSerialPorts serial;
    std::string traceError;
    if (!serial.start({programName, searchForReceiver, choice.port, choice.trace, takes.traceVariable}, traceError)) {
        std::fprintf(stderr, "%s: %s\n", programName, traceError.c_str());
        return 2;
    }

    std::unique_ptr<ui::FrontEnd> frontEnd;
    if (choice.kind == ui::FrontEndKind::Window) {
        // The toolkit sees only the program's name: the arguments above are ours.
        int toolkitArgc = 1;
        char* toolkitArgv[] = {argv[0], nullptr};
        std::string whyNot;
        frontEnd = ui::makeWindowFrontEnd(toolkitArgc, toolkitArgv, whyNot);
        if (!frontEnd) {
            if (choice.explicitChoice) {
                std::fprintf(stderr, "%s: no window: %s\n", programName, whyNot.c_str());
                return 2;
            }
            std::fprintf(stderr, "%s: no window (%s); using the console\n", programName, whyNot.c_str());
        }
    }
    if (!frontEnd) frontEnd = std::make_unique<console::ConsoleFrontEnd>(STDIN_FILENO, stdout);

    ui::installFrontEnd(frontEnd.get());
    // A signal becomes the host's request to end or to stop, which the program's dialog takes,
    // defers or refuses.
    signals.deliverTo([ui = frontEnd.get()](const ProgramSignals::Request& request) {
        if (request.kind == ProgramSignals::Kind::End) {
            PostEndRequest(*ui);
        } else {
            PostStopRequest(*ui, [signal = request.signal] { ProgramSignals::stopProcess(signal); });
        }
    });
    int status = app.Run();
    signals.deliverTo({});
    ui::installFrontEnd(nullptr);
    return status;
}

}  // namespace platform
