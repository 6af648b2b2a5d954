// SPDX-License-Identifier: GPL-2.0-or-later
// The serial service with a trace: every device it opens is the inner service's, and every
// byte read or written, each open and close, the line settings, the time-outs, the modem lines
// and each discard go to the trace as they happen. Installed at a program's start in place of
// the host's service (--trace), so the program code is the same with or without it.
#pragma once

#include <memory>
#include <string>

#include "platform/SerialDevice.h"

namespace platform {

class SerialTrace;

class TracingSerialPorts : public SerialPorts {
public:
    // inner must outlive this service; the trace lives as long as the last device opened here,
    // which may be closed at the program's exit, after the service is gone.
    TracingSerialPorts(SerialPorts& inner, std::shared_ptr<SerialTrace> trace);

    std::unique_ptr<SerialDevice> open(const std::wstring& deviceName, uint32_t& errorCode) override;
    void explainOpenFailure(const std::wstring& deviceName) override;

private:
    SerialPorts& inner_;
    std::shared_ptr<SerialTrace> trace_;
};

}  // namespace platform
