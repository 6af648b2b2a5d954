// SPDX-License-Identifier: GPL-2.0-or-later
// ferrovane-checkfiles [--loader PATH] [--firmware PATH]: see CheckFiles.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/CheckFiles.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const int status = checkfiles::runCheckFiles(arguments, std::cout, std::cerr);
    std::cout.flush();
    return std::cout ? status : checkfiles::ExitProblem;
}
