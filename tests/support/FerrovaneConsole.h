// SPDX-License-Identifier: GPL-2.0-or-later
// Ferrovane on the console, started by a test or a benchmark against a serial port and a device
// root: its output read line by line with a transcript, each message box answered with ok as
// soon as its line is out, and expected lines followed in order.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LineReader.h"

namespace testing_support {

class FerrovaneConsole {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Standard error goes to stderrPath; arguments follow "--console".
    FerrovaneConsole(const std::string& program, const std::string& port, const std::filesystem::path& root,
                     const std::filesystem::path& stderrPath, const std::vector<std::string>& arguments = {});

    bool started() const { return process_.started(); }
    pid_t pid() const { return process_.pid(); }

    // Reads up to the start warning's box and leaves it open (nothing of the port is open yet).
    bool waitForWarning(Deadline deadline);
    // Reads until every expected line has come, in this order, answering each box on the way
    // (expected or not); watch runs between lines. False when the deadline or the output's end
    // came first.
    bool follow(const std::vector<std::string>& expected, Deadline deadline, const std::function<void()>& watch = {});
    void send(const std::string& line) { process_.writeLine(line); }
    // "command ok", then the dialog's END 1 and the exit status; nothing when either did not come.
    std::optional<int> quit(std::chrono::milliseconds limit);
    // Sends the program a signal, as a terminal or kill does.
    void signal(int number);
    // The exit status of a program that ends by itself; nothing while it still runs.
    std::optional<int> waitExit(std::chrono::milliseconds limit) { return process_.waitExit(limit); }

    const std::vector<std::string>& transcript() const { return lines_.transcript(); }
    std::string transcriptText() const { return lines_.transcriptText(); }
    // The BOX lines after the start warning, in order.
    std::vector<std::string> boxes() const;
    // The status line's last text (control 1010), or nothing.
    std::optional<std::string> lastStatus() const;

private:
    ChildProcess process_;
    LineReader lines_;
};

}  // namespace testing_support
