// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/ProgramSerialPorts.h"

#include <cstdlib>
#include <ctime>

#include "platform/ProgramVersion.h"
#include "platform/Services.h"
#include "platform/posix/SearchingSerialPorts.h"
#include "platform/posix/SerialTrace.h"
#include "platform/posix/SysfsPortCandidates.h"
#include "platform/posix/TracingSerialPorts.h"

namespace platform {

namespace {

// "2024-05-01 14:03:22 +0200": the wall clock at the trace's time 0, for a report.
std::string wallClock() {
    // localtime_r rather than localtime, which shares one static buffer between threads; %z adds
    // the offset from UTC.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

}  // namespace

ProgramSerialPorts::ProgramSerialPorts() = default;

// Only a successful start installed anything. The current services are read again, so roles
// changed since then keep their value and only serial is put back.
ProgramSerialPorts::~ProgramSerialPorts() {
    if (!installed_) return;
    Services restored = services();
    restored.serial = previous_;
    install(restored);
}

bool ProgramSerialPorts::start(const Setup& setup, std::string& error) {
    // The user's port travels as the device's names do: to this program and the ones it starts.
    // The signal thread, the only other one yet, reads no environment.
    if (!setup.port.empty()) ::setenv("DEVICE_COM2", setup.port.c_str(), 1);
    std::string tracePath = setup.tracePath;
    // An explicit path wins: the variable is read only when none was given, and an unset variable
    // means no trace.
    if (tracePath.empty() && setup.traceVariable != nullptr)
        if (const char* variable = std::getenv(setup.traceVariable); variable != nullptr) tracePath = variable;
    if (!tracePath.empty()) {
        const std::string first = setup.programName + " " + programVersion() + ", trace started " + wallClock();
        std::string why;
        trace_ = SerialTrace::open(tracePath, first, why);
        // Returns before previous_ is taken or anything is installed, so the destructor leaves the
        // services alone.
        if (!trace_) {
            error = "cannot write the trace to " + tracePath + ": " + why;
            return false;
        }
    }
    // Layers stack inside out: the service installed before, the search around it, and the trace
    // outermost, so every traced open passes through the search.
    previous_ = &serialPorts();
    SerialPorts* ports = previous_;
    if (setup.searchForReceiver) {
        candidates_ = std::make_unique<SysfsPortCandidates>();
        searching_ = std::make_unique<SearchingSerialPorts>(*ports, *candidates_, RememberedPort());
        // The lambda holds its own copy of the shared trace, so the search's reports keep the
        // trace alive for as long as the callback exists.
        if (trace_) searching_->reportTo([trace = trace_](const std::string& line) { trace->note(line); });
        ports = searching_.get();
    }
    if (trace_) {
        tracing_ = std::make_unique<TracingSerialPorts>(*ports, trace_);
        ports = tracing_.get();
    }
    // Only the serial role changes; every other role stays as it was installed.
    Services replaced = services();
    replaced.serial = ports;
    install(replaced);
    installed_ = true;
    return true;
}

}  // namespace platform
