// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver-sim program's command line.
#pragma once

#include <string>
#include <vector>

#include "receiver-sim/SimTypes.h"

namespace sim {

struct ProgramOptions {
    Options model;           // pacing on by default in the program
    std::string linkPath;    // --link: symlink to the slave device
    std::string traceFile;   // --trace: human trace, written as it goes
    std::string loaderFile;  // --loader: the last complete loader upload, written at exit
    bool help = false;       // --help: print usage() and exit
    bool version = false;    // --version: print the program's version and exit
};

class CommandLine {
public:
    // Fills options from argv; false with a message in error when an argument is wrong.
    static bool parse(const std::vector<std::string>& args, ProgramOptions& options, std::string& error);
    static const char* usage();      // the whole of --help
    static const char* usageLine();  // one line, after a bad argument
};

}  // namespace sim
