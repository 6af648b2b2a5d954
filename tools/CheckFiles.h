// SPDX-License-Identifier: GPL-2.0-or-later
// ferrovane-checkfiles: checks the loader image and the firmware file before an update and prints
// a plain report, one line per finding. Every byte taken from a file or an argument is quoted.
//
//   ferrovane-checkfiles [--loader PATH] [--firmware PATH] [--help] [--version]
//
// Without a path, the file the update reads from the device's root folder is checked.
// Exit status: 0 both files sound (or --help, --version), 1 a problem found, 2 bad usage.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace checkfiles {

constexpr int ExitSound = 0;
constexpr int ExitProblem = 1;
constexpr int ExitUsage = 2;

// Checks both files and writes the report to out; ExitSound or ExitProblem.
int checkFiles(const std::string& loaderPath, const std::string& firmwarePath, std::ostream& out);

// The command line without the program's name; usage problems go to err, one line, with
// ExitUsage; --help and --version print on out and check nothing.
int runCheckFiles(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace checkfiles
