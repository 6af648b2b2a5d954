// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/TraceFile.h"

#include <cerrno>
#include <cstring>

namespace sim {

TraceFile::~TraceFile() {
    if (file_) std::fclose(file_);
}

// Mode "w" truncates an existing file. On failure file_ stays null, so write() only clears the
// trace.
bool TraceFile::open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void TraceFile::write(Trace& trace, uint64_t nowMs, bool final) {
    if (!file_) {
        // Clearing anyway keeps the trace from growing for the whole run.
        trace.clear();
        return;
    }
    const auto lines = formatter_.take(trace, nowMs, final);
    // release() must follow take() at once: it drops the printed bytes and resets the cursor to
    // match the shrunk trace.
    formatter_.release(trace);
    if (lines.empty()) return;
    for (const std::string& line : lines) {
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
    }
    // A flush after each batch lets a reader see whole lines.
    std::fflush(file_);
}

}  // namespace sim
