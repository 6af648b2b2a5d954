// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/SimProcess.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace testing_support {

// Reads the child's output one byte at a time, so nothing past the "PTY" line is taken from the
// pipe. Each 100 ms poll timeout lets the deadline be checked. End of output or a read error stops
// the wait with ptyPath_ empty, so started() is false.
SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& args)
    : process_(program, args, {}) {
    if (!process_.started()) return;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{process_.outputFd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c;
        if (::read(process_.outputFd(), &c, 1) != 1) break;
        if (c != '\n') {
            line += c;
            continue;
        }
        // Whole lines that come before it are dropped.
        if (line.rfind("PTY ", 0) == 0) {
            ptyPath_ = line.substr(4);
            break;
        }
        line.clear();
    }
}

std::string SimProcess::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each line is split into time, direction and rate. Lines that are not "H>R", or whose third field
// is not a number, are skipped. The rest of the line, leading spaces dropped, must begin with
// those 18 characters, so "12.5 H>R 9600  A0 A2 00 18 81 02 ..." adds 9600.
std::vector<uint32_t> SwitchFrameRatesInTrace(const std::string& trace) {
    // The frame comes after seconds of quiet, so it opens a trace line of its own:
    // "<seconds>.<ms> H>R <rate>  A0 A2 00 18 81 02 ..."
    std::vector<uint32_t> rates;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string time, direction, bytes;
        uint32_t rate = 0;
        if (!(fields >> time >> direction >> rate) || direction != "H>R") continue;
        std::getline(fields, bytes);
        const size_t first = bytes.find_first_not_of(' ');
        if (first != std::string::npos && bytes.compare(first, 18, "A0 A2 00 18 81 02 ") == 0) rates.push_back(rate);
    }
    return rates;
}

}  // namespace testing_support
