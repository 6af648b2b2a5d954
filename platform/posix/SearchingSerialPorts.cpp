// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/SearchingSerialPorts.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/DeviceNames.h"
#include "platform/Services.h"
#include "platform/Text.h"

namespace platform {

namespace {

// The one name the search is for.
const std::wstring ReceiverPort = L"COM2:";

// One decimal: 2.34 seconds prints as "2.3 s".
std::string seconds(std::chrono::steady_clock::duration taken) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(taken).count());
    return text;
}

// Only an existing character device counts, so a stale remembered path or a regular file is not
// taken.
bool isDevice(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace

SearchingSerialPorts::SearchingSerialPorts(SerialPorts& inner, PortCandidates& candidates, RememberedPort remembered,
                                           std::chrono::milliseconds listenPerRate)
    : inner_(inner), candidates_(candidates), remembered_(std::move(remembered)), listenPerRate_(listenPerRate) {}

std::unique_ptr<SerialDevice> SearchingSerialPorts::open(const std::wstring& deviceName, uint32_t& errorCode) {
    // Compared by host path, so any name mapped to the same device as COM2: starts the search; it
    // runs before inner_.open, so whatever it sets is in place for that open.
    if (hostSerialPath(deviceName) == hostSerialPath(ReceiverPort)) findOnce();
    return inner_.open(deviceName, errorCode);
}

// Every line goes to standard error and, when a reporter is set, to it as well (the trace, when
// ProgramSerialPorts sets one).
void SearchingSerialPorts::say(const std::string& line) {
    std::fprintf(stderr, "serial: %s\n", line.c_str());
    std::fflush(stderr);
    if (report_) report_(line);
}

// done_ is set first, under the lock, so the search is tried only once per object even when it
// finds nothing; concurrent opens wait until it ends.
void SearchingSerialPorts::findOnce() {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    // A COM2: mapping of any origin other than Default is left as it is.
    if (serialPathOrigin(ReceiverPort) != SerialPathOrigin::Default) return;
    find();
}

void SearchingSerialPorts::find() {
    // A remembered port that is still a character device is taken without searching.
    const std::string kept = remembered_.read();
    if (!kept.empty()) {
        if (isDevice(kept)) {
            setFoundSerialPath(ReceiverPort, kept, "the port remembered in " + remembered_.file());
            say("COM2: is " + kept + ", the port remembered in " + remembered_.file());
            return;
        }
        say("the remembered port " + kept + " is gone; looking for the receiver again");
    }

    const auto started = std::chrono::steady_clock::now();
    const SearchOutcome outcome = ReceiverSearch(candidates_, choices(), listenPerRate_).run();
    const std::string took = seconds(std::chrono::steady_clock::now() - started);
    std::string tried;
    for (const SearchedPort& port : outcome.ports) tried += (tried.empty() ? "" : "; ") + toUtf8(ReceiverSearch::describe(port));

    // Nothing found: an empty path with the reason is recorded, and the line names the default
    // path that COM2: keeps.
    if (!outcome.receiver) {
        const std::string fallback = hostSerialPath(ReceiverPort);
        const std::string note =
            outcome.ports.empty() ? "no USB serial port is there" : "no receiver was found (" + tried + ")";
        setFoundSerialPath(ReceiverPort, "", note);
        say("looked for the receiver in " + took + ": " + note + "; COM2: stays " + fallback);
        return;
    }
    // outcome.receiver is an index into outcome.ports.
    const SearchedPort& found = outcome.ports[*outcome.receiver];
    // The by-id name stays when the adapter comes back as another ttyUSB.
    const std::string path = found.port.byId.empty() ? found.port.path : found.port.byId;
    const std::string how = toUtf8(ReceiverSearch::describe(found)) + (outcome.chosenByUser ? ", chosen by the user" : "");
    setFoundSerialPath(ReceiverPort, path, "found on " + how);
    std::string error;
    // Failing to remember the port does not undo the find; the reason only goes into the line.
    const std::string kept2 = remembered_.write(path, error) ? "remembered in " + remembered_.file()
                                                             : "not remembered: " + error;
    say("looked for the receiver in " + took + " (" + tried + "); COM2: is " + path + "; " + kept2);
}

}  // namespace platform
