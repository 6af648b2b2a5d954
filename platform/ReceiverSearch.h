// SPDX-License-Identifier: GPL-2.0-or-later
// Finds the serial port a GPS receiver answers on, by listening: each USB serial port that no
// other program holds is opened, never written to, and listened to at 4800, 9600, 19200, 38400,
// 57600 and 115200 baud for an NMEA sentence or a SiRF binary frame (ReceiverTraffic); a port
// silent at the first rate is left at once. The ports are listened to at the same time, so the
// search takes one port's time: about 1.2 s when every port is silent or a receiver speaks at
// 4800 baud, at most 6 x listenPerRate.
// Opening a port raises DTR, which resets some boards (an Arduino): only the adapters of the
// package's udev rules and ports whose by-id name says GPS or GNSS are opened unasked; the
// others only when none of those answered and the user agrees (Choices). When receivers answer
// on several ports, the user picks one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Choices.h"
#include "platform/PortCandidates.h"
#include "platform/ReceiverTraffic.h"

namespace platform {

struct SearchedPort {
    enum class Result {
        Heard,       // a receiver answered: kind at baud
        Silent,      // nothing came at all
        NoReceiver,  // bytes came, but no sentence or frame at any rate
        Busy,        // another program holds it
        OpenFailed,  // errorCode says why
        NotOpened,   // not an adapter of GPS receivers, and the user did not agree
    };
    PortCandidate port;
    Result result = Result::NotOpened;
    ReceiverTraffic::Kind kind = ReceiverTraffic::Kind::None;
    uint32_t baud = 0;
    uint32_t errorCode = 0;
};

struct SearchOutcome {
    std::vector<SearchedPort> ports;  // every candidate, in the order listed
    std::optional<size_t> receiver;   // the port to use: the only one heard, or the one chosen
    bool chosenByUser = false;
};

class ReceiverSearch {
public:
    static constexpr const auto& Rates = ReceiverRates;
    static constexpr std::chrono::milliseconds DefaultListenPerRate{1200};

    ReceiverSearch(PortCandidates& candidates, Choices& choices,
                   std::chrono::milliseconds listenPerRate = DefaultListenPerRate);

    SearchOutcome run();

    // An adapter of the package's udev rules (FTDI, PL2303, CP210x, CH340 and their kin), or a
    // port whose by-id name says GPS or GNSS: opening it resets nothing of another device's.
    static bool receiverAdapter(const PortCandidate& port);
    // "/dev/ttyUSB0 (usb-FTDI_..._A1-if00-port0)": the path, and the by-id name when there is one.
    static std::wstring portName(const PortCandidate& port);
    // "/dev/ttyUSB0 (usb-...): NMEA at 4800 baud", "...: silent", ...
    static std::wstring describe(const SearchedPort& port);

    // The questions, for the front ends' tests and the README.
    static const std::wstring Title;
    static const std::wstring SeveralText;
    static const std::wstring OthersText;  // followed by the ports, one a line, and OthersQuestion
    static const std::wstring OthersQuestion;
    static const std::wstring ListenToOthers;
    static const std::wstring LeaveOthersAlone;

private:
    SearchedPort listen(const PortCandidate& port);
    // Listens to each port whose flag is set, all at once.
    void listenAll(std::vector<SearchedPort>& ports, const std::vector<bool>& which);

    PortCandidates& candidates_;
    Choices& choices_;
    std::chrono::milliseconds listenPerRate_;
};

}  // namespace platform
