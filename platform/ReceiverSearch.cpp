// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ReceiverSearch.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/Text.h"

namespace platform {

namespace {

// A USB vendor and product pair, matched exactly against the candidate's usbVendor and usbProduct.
struct UsbId {
    uint16_t vendor;
    uint16_t product;
};

// The adapters of packaging/70-ferrovane-gps-serial.rules, and two close kin of theirs: the
// CP2105 (10c4:ea70) and the CH9102 (1a86:55d4).
constexpr UsbId ReceiverAdapters[] = {
    {0x0403, 0x6001}, {0x0403, 0x6010}, {0x0403, 0x6014}, {0x0403, 0x6015},  // FTDI
    {0x067b, 0x2303}, {0x067b, 0x23a3},                                      // Prolific PL2303
    {0x10c4, 0xea60}, {0x10c4, 0xea70},                                      // Silicon Labs CP210x
    {0x1a86, 0x7523}, {0x1a86, 0x55d4},                                      // WCH CH340, CH9102
};

std::string upper(std::string text) {
    // Each byte is cast to unsigned char because toupper on a negative char value is undefined.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Returns the text after the last '/', or the whole string when there is none; an empty byId gives
// an empty name.
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any kind other than SirfBinary is named NMEA; describe calls it only for a Heard port.
const wchar_t* kindName(ReceiverTraffic::Kind kind) {
    return kind == ReceiverTraffic::Kind::SirfBinary ? L"SiRF binary" : L"NMEA";
}

}  // namespace

const std::wstring ReceiverSearch::Title = L"Ferrovane";
const std::wstring ReceiverSearch::SeveralText =
    L"A GPS receiver answers on more than one serial port. Which one is the receiver to update?";
const std::wstring ReceiverSearch::OthersText =
    L"No GPS receiver answered on the USB serial adapters that GPS receivers use. These serial ports are there too:";
const std::wstring ReceiverSearch::OthersQuestion =
    L"Listening to a port opens it, and opening a port resets some boards (an Arduino, for one). Listen to these "
    L"ports too?";
const std::wstring ReceiverSearch::ListenToOthers = L"Listen to them";
const std::wstring ReceiverSearch::LeaveOthersAlone = L"Leave them alone";

ReceiverSearch::ReceiverSearch(PortCandidates& candidates, Choices& choices, std::chrono::milliseconds listenPerRate)
    : candidates_(candidates), choices_(choices), listenPerRate_(listenPerRate) {}

// An exact ID match is checked first. Otherwise the by-id base name is uppercased, so "gps" and
// "Gnss" match too. A port with unknown IDs (0:0) and no by-id link is never an adapter.
bool ReceiverSearch::receiverAdapter(const PortCandidate& port) {
    for (const UsbId& id : ReceiverAdapters)
        if (id.vendor == port.usbVendor && id.product == port.usbProduct) return true;
    const std::string name = upper(baseName(port.byId));
    return name.find("GPS") != std::string::npos || name.find("GNSS") != std::string::npos;
}

std::wstring ReceiverSearch::portName(const PortCandidate& port) {
    std::wstring name = fromUtf8(port.path);
    if (!port.byId.empty()) name += L" (" + fromUtf8(baseName(port.byId)) + L")";
    return name;
}

// "/dev/ttyUSB0 (usb-...): " followed by the result in words, e.g. "NMEA at 4800 baud" for Heard
// with baud 4800.
std::wstring ReceiverSearch::describe(const SearchedPort& port) {
    std::wstring text = portName(port.port) + L": ";
    switch (port.result) {
        case SearchedPort::Result::Heard:
            return text + kindName(port.kind) + L" at " + std::to_wstring(port.baud) + L" baud";
        case SearchedPort::Result::Silent: return text + L"silent";
        case SearchedPort::Result::NoReceiver:
            return text + L"bytes came, but no NMEA sentence or SiRF binary frame at 4800 to 115200 baud";
        case SearchedPort::Result::Busy: return text + L"held by another program";
        case SearchedPort::Result::OpenFailed:
            return text + L"did not open (" + fromUtf8(std::strerror(static_cast<int>(port.errorCode))) + L")";
        case SearchedPort::Result::NotOpened: return text + L"not opened (not an adapter GPS receivers use)";
    }
    // Reached only for a result outside the enum: the port's name alone.
    return text;
}

SearchedPort ReceiverSearch::listen(const PortCandidate& candidate) {
    SearchedPort port;
    port.port = candidate;
    uint32_t errorCode = 0;
    // Open failure ends the listen: EBUSY becomes Busy, and any other code becomes OpenFailed with
    // that code kept for describe.
    auto device = candidates_.open(candidate.path, errorCode);
    if (!device) {
        port.result = errorCode == EBUSY ? SearchedPort::Result::Busy : SearchedPort::Result::OpenFailed;
        port.errorCode = errorCode;
        return port;
    }
    bool anything = false;
    // Each rate uses 8 data bits, no parity and one stop bit; only the baud rate changes between
    // rounds.
    for (uint32_t rate : Rates) {
        LineSettings settings;
        device->getLineSettings(settings);
        settings.baudRate = rate;
        settings.byteSize = 8;
        settings.parity = Parity::None;
        settings.stopBits = StopBits::One;
        // DTR and RTS stay as the open left them: raised.
        settings.flags = (settings.flags & ~LineFlag::Bits0To14) | LineFlag::Binary |
                         (1u << LineFlag::DtrControlShift) | (1u << LineFlag::RtsControlShift);
        // A rate the device refuses is skipped. It neither counts as silent nor triggers the early
        // stop below.
        if (!device->setLineSettings(settings)) continue;
        // What came at the previous rate is no sign of this one.
        device->discardQueues(false, true);
        // A 100 ms total read constant hands control back to the deadline check regularly on a
        // quiet line.
        Timeouts timeouts;
        timeouts.readTotalConstantMs = 100;
        device->setTimeouts(timeouts);
        ReceiverTraffic traffic;
        bool heardAtRate = false;
        // Each rate gets its own window of listenPerRate_, 1200 ms by default.
        const auto until = std::chrono::steady_clock::now() + listenPerRate_;
        while (std::chrono::steady_clock::now() < until) {
            uint8_t buffer[256];
            uint32_t got = 0;
            // A failing read mid-listen is reported as OpenFailed with EIO. The device is released
            // as its unique_ptr leaves scope.
            if (!device->read(buffer, sizeof buffer, got)) {
                port.result = SearchedPort::Result::OpenFailed;
                port.errorCode = EIO;
                return port;
            }
            heardAtRate |= got > 0;
            // The first recognised sentence or frame settles the port: the kind and the current
            // rate are kept, and no further rate is tried.
            if (traffic.push(buffer, got) != ReceiverTraffic::Kind::None) {
                port.result = SearchedPort::Result::Heard;
                port.kind = traffic.found();
                port.baud = rate;
                return port;
            }
        }
        anything |= heardAtRate;
        // Any sender makes bytes at any rate: a line silent at the first is silent at all.
        if (!anything) break;
    }
    // Bytes at some rate without a recognised message give NoReceiver; no bytes at any rate tried
    // give Silent.
    port.result = anything ? SearchedPort::Result::NoReceiver : SearchedPort::Result::Silent;
    return port;
}

// One thread per flagged port. Each thread writes only its own element ports[i], and ports is not
// resized meanwhile, so no lock is needed. All threads are joined before returning. which must be
// at least as long as ports.
void ReceiverSearch::listenAll(std::vector<SearchedPort>& ports, const std::vector<bool>& which) {
    std::vector<std::thread> listeners;
    for (size_t i = 0; i < ports.size(); ++i) {
        if (!which[i]) continue;
        listeners.emplace_back([this, &ports, i] { ports[i] = listen(ports[i].port); });
    }
    for (std::thread& listener : listeners) listener.join();
}

SearchOutcome ReceiverSearch::run() {
    SearchOutcome outcome;
    // Every candidate starts as NotOpened (the SearchedPort default); ports never listened to keep
    // that result.
    for (const PortCandidate& candidate : candidates_.list()) outcome.ports.push_back(SearchedPort{candidate});
    std::vector<bool> adapters, others;
    for (const SearchedPort& port : outcome.ports) {
        // Each port is in exactly one of the two sets: the first round opens only adapters.
        adapters.push_back(receiverAdapter(port.port));
        others.push_back(!adapters.back());
    }
    listenAll(outcome.ports, adapters);

    // Recomputed after each round so found reflects the results of the other ports too.
    auto heard = [&] {
        std::vector<size_t> found;
        for (size_t i = 0; i < outcome.ports.size(); ++i)
            if (outcome.ports[i].result == SearchedPort::Result::Heard) found.push_back(i);
        return found;
    };
    std::vector<size_t> found = heard();
    // The user is asked only when no adapter answered and at least one non-adapter exists to be
    // opened.
    if (found.empty() && std::find(others.begin(), others.end(), true) != others.end()) {
        std::wstring text = OthersText;
        for (size_t i = 0; i < outcome.ports.size(); ++i)
            if (others[i]) text += L"\n" + portName(outcome.ports[i].port);
        text += L"\n" + OthersQuestion;
        // Index 0 is ListenToOthers. Any other answer, or no answer at all, leaves those ports
        // NotOpened.
        if (choices_.choose(Title, text, {ListenToOthers, LeaveOthersAlone}) == size_t{0}) {
            // The second round opens only the others; the adapters' first-round results stay as
            // they were.
            listenAll(outcome.ports, others);
            found = heard();
        }
    }
    // A single answering port is taken without asking.
    if (found.size() == 1) {
        outcome.receiver = found.front();
    } else if (found.size() > 1) {
        std::vector<std::wstring> items;
        for (size_t i : found) items.push_back(describe(outcome.ports[i]));
        // An answer that is missing or out of range leaves receiver empty and chosenByUser false.
        if (auto picked = choices_.choose(Title, SeveralText, items); picked && *picked < found.size()) {
            outcome.receiver = found[*picked];
            outcome.chosenByUser = true;
        }
    }
    return outcome;
}

}  // namespace platform
