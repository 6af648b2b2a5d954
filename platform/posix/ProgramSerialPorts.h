// SPDX-License-Identifier: GPL-2.0-or-later
// The serial service a program runs with, put in place at its start for as long as this object
// lives: the one installed before (the host's ports), with the receiver's search when the program
// looks for the receiver itself, and the trace of every byte when one is asked for (--trace or
// the program's variable).
#pragma once

#include <memory>
#include <string>

namespace platform {

class SearchingSerialPorts;
class SerialPorts;
class SerialTrace;
class SysfsPortCandidates;
class TracingSerialPorts;

class ProgramSerialPorts {
public:
    struct Setup {
        std::string programName;  // "Ferrovane": the trace's first line names it
        bool searchForReceiver = false;
        std::string port;         // --port: becomes DEVICE_COM2, for this program and those it starts
        std::string tracePath;    // --trace; empty: the trace variable's, if any; else no trace
        const char* traceVariable = nullptr;
    };

    ProgramSerialPorts();
    // Puts back the serial service that was in place before start.
    ~ProgramSerialPorts();
    ProgramSerialPorts(const ProgramSerialPorts&) = delete;
    ProgramSerialPorts& operator=(const ProgramSerialPorts&) = delete;

    // False with error set ("cannot write the trace to PATH: why") when the trace file cannot
    // be used; nothing is installed then.
    bool start(const Setup& setup, std::string& error);

private:
    SerialPorts* previous_ = nullptr;
    bool installed_ = false;
    std::unique_ptr<SysfsPortCandidates> candidates_;
    std::unique_ptr<SearchingSerialPorts> searching_;
    std::shared_ptr<SerialTrace> trace_;
    std::unique_ptr<TracingSerialPorts> tracing_;
};

}  // namespace platform
