// SPDX-License-Identifier: GPL-2.0-or-later
// The serial service that finds the receiver's port itself: at the first open of "COM2:" while
// neither --port nor $DEVICE_COM2 names it, it takes the port remembered from an earlier run if
// that is still there, else runs the receiver's search (platform/ReceiverSearch.h) and
// remembers the port it found. What it did goes to standard error and to report. Without a port
// found, "COM2:" keeps its default, and the search's note says what was tried.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "platform/PortCandidates.h"
#include "platform/ReceiverSearch.h"
#include "platform/SerialDevice.h"
#include "platform/posix/RememberedPort.h"

namespace platform {

class SearchingSerialPorts : public SerialPorts {
public:
    // inner opens the port once it is known; all three must outlive this service.
    SearchingSerialPorts(SerialPorts& inner, PortCandidates& candidates, RememberedPort remembered,
                         std::chrono::milliseconds listenPerRate = ReceiverSearch::DefaultListenPerRate);

    std::unique_ptr<SerialDevice> open(const std::wstring& deviceName, uint32_t& errorCode) override;
    void explainOpenFailure(const std::wstring& deviceName) override { inner_.explainOpenFailure(deviceName); }

    // Each line said on standard error goes here too (a trace's notes).
    void reportTo(std::function<void(const std::string&)> report) { report_ = std::move(report); }
    // Finds the port now, unless it was found already or is named; the first open does it too.
    void findOnce();

private:
    void find();
    void say(const std::string& line);

    SerialPorts& inner_;
    PortCandidates& candidates_;
    RememberedPort remembered_;
    std::chrono::milliseconds listenPerRate_;
    std::function<void(const std::string&)> report_;
    std::mutex mutex_;
    bool done_ = false;
};

}  // namespace platform
