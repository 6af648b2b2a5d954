// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/FerrovaneConsole.h"

#include <signal.h>

#include <algorithm>

namespace testing_support {

namespace {

// The prefix of the start warning's box line; boxes() leaves that line out.
const std::string WarningBox = "BOX \"Warning\"";
// The prefix of the status text control's line. lastStatus strips it and the closing quote.
const std::string StatusText = "TEXT 1010 \"";

// Time left until the deadline, clamped to zero once it has passed.
std::chrono::milliseconds Left(FerrovaneConsole::Deadline deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
}

}  // namespace

namespace {

// Puts "--console" ahead of the caller's arguments.
std::vector<std::string> ConsoleAnd(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--console"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

}  // namespace

// process_ is declared before lines_, so the child's output pipe exists by the time the reader
// takes its descriptor. DEVICE_COM2 and DEVICE_ROOT are added to the child's environment.
FerrovaneConsole::FerrovaneConsole(const std::string& program, const std::string& port,
                                   const std::filesystem::path& root, const std::filesystem::path& stderrPath,
                                   const std::vector<std::string>& arguments)
    : process_(program, ConsoleAnd(arguments), {{"DEVICE_COM2", port}, {"DEVICE_ROOT", root.string()}},
               stderrPath.string()),
      lines_(process_.outputFd()) {}

bool FerrovaneConsole::waitForWarning(Deadline deadline) { return lines_.waitFor(WarningBox, Left(deadline)).has_value(); }

bool FerrovaneConsole::follow(const std::vector<std::string>& expected, Deadline deadline,
                              const std::function<void()>& watch) {
    // next indexes the expected line being sought. Other lines in between are skipped, not treated
    // as failures.
    size_t next = 0;
    while (next < expected.size()) {
        if (watch) watch();
        const auto left = Left(deadline);
        if (left.count() == 0) return false;
        // Short reads, so watch runs even while the program is quiet for a minute.
        const auto line = lines_.next(std::min(left, std::chrono::milliseconds(200)));
        if (!line) {
            // If the output closed with no full line pending, the rest of the expected lines can
            // never come.
            if (lines_.ended()) return false;
            continue;
        }
        // Every BOX line is answered with ok before it is compared, whether it was expected or
        // not.
        if (line->rfind("BOX ", 0) == 0) send("ok");
        if (*line == expected[next]) ++next;
    }
    return true;
}

std::optional<int> FerrovaneConsole::quit(std::chrono::milliseconds limit) {
    send("command ok");
    // Each wait gets the full limit, so quitting can take up to twice the limit.
    if (!lines_.waitFor("END 1", limit)) return std::nullopt;
    return process_.waitExit(limit);
}

void FerrovaneConsole::signal(int number) {
    // The pid is -1 once the child has been waited for, so no signal goes to a reused id.
    if (process_.pid() > 0) ::kill(process_.pid(), number);
}

std::vector<std::string> FerrovaneConsole::boxes() const {
    std::vector<std::string> found;
    for (const std::string& line : transcript())
        if (line.rfind("BOX ", 0) == 0 && line.rfind(WarningBox, 0) != 0) found.push_back(line);
    return found;
}

std::optional<std::string> FerrovaneConsole::lastStatus() const {
    // Searches from the newest line. A line TEXT 1010 "Ready" gives Ready: the prefix and the last
    // character are cut.
    for (auto it = transcript().rbegin(); it != transcript().rend(); ++it)
        if (it->rfind(StatusText, 0) == 0) return it->substr(StatusText.size(), it->size() - StatusText.size() - 1);
    return std::nullopt;
}

}  // namespace testing_support
