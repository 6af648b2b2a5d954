// SPDX-License-Identifier: GPL-2.0-or-later
// Opens "COMn:" on the host device that DeviceNames maps it to.
#include "platform/posix/HostSerialPorts.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/DeviceNames.h"
#include "platform/OpenFailureHelp.h"
#include "platform/ReceiverSearch.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/UserActions.h"
#include "platform/posix/HostServices.h"
#include "platform/posix/ProcPortUsers.h"
#include "platform/posix/SysfsPortCandidates.h"
#include "platform/posix/TermiosSerialDevice.h"

namespace platform {

namespace {

// "gpsd" (pid 812), "minicom" (pid 4242)
std::string describe(const std::vector<PortUser>& users) {
    // Joins each user's description with ", "; an empty list gives an empty string, and open
    // prints nothing for it.
    std::string text;
    for (const PortUser& user : users) {
        if (!text.empty()) text += ", ";
        text += platform::describe(user);
    }
    return text;
}

// The real user's name: the password database first, then a non-empty $USER, else the literal
// "$USER" so the explanation still names someone.
std::string userName() {
    // getpwuid_r fails with ERANGE when the entry's strings do not fit this buffer, which falls
    // through to the environment.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    if (const char* user = std::getenv("USER"); user && *user) return user;
    return "$USER";
}

// The group that may read and write the device, and whether the user is listed in it.
void deviceGroup(const std::string& path, const std::string& user, OpenFailureFacts& facts) {
    struct stat status{};
    // Only a device whose group may both read and write has a group worth naming: mode 0660 gives
    // 0660 & 060 == 060 and goes on, while 0600 returns with deviceGroup left empty.
    if (::stat(path.c_str(), &status) != 0 || (status.st_mode & 060) != 060) return;
    std::vector<char> buffer(65536);
    group entry{};
    group* found = nullptr;
    // An unknown gid, or a lookup that fails, leaves the facts as they were.
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return;
    facts.deviceGroup = found->gr_name;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (user == *member) facts.userListedInGroup = true;
    // A user whose primary group is the device's group is in it without appearing in gr_mem, so
    // that counts as listed too.
    passwd account{};
    passwd* own = nullptr;
    std::vector<char> accountBuffer(16384);
    if (::getpwnam_r(user.c_str(), &account, accountBuffer.data(), accountBuffer.size(), &own) == 0 && own &&
        own->pw_gid == status.st_gid)
        facts.userListedInGroup = true;
}

}  // namespace

HostSerialPorts::HostSerialPorts(PortCandidates& ports) : ports_(ports) {}

// Every outcome is recorded under mutex_. Success clears both the failure and its explanation, so
// a later failure is explained afresh. A failure keeps path and errorCode, and its userActions is
// left at 0 for explainOpenFailure to stamp.
std::unique_ptr<SerialDevice> HostSerialPorts::open(const std::wstring& deviceName, uint32_t& errorCode) {
    const std::string path = hostSerialPath(deviceName);
    auto device = TermiosSerialDevice::open(path, errorCode);
    {
        std::lock_guard lock(mutex_);
        if (device) {
            failed_.erase(deviceName);
            explained_.erase(deviceName);
        } else {
            failed_[deviceName] = Failure{path, errorCode, 0};
        }
    }
    if (!device) {
        // One line for whoever runs the program; the boxes stay as the device shows them.
        std::fprintf(stderr, "serial: %s -> %s: %s\n", toUtf8(deviceName).c_str(),
                     path.empty() ? "(no host device)" : path.c_str(), std::strerror(static_cast<int>(errorCode)));
        // Busy: say who holds it, so the user knows what to stop.
        if (errorCode == EBUSY) {
            // Asked only for EBUSY, since only then does another process matter; an empty answer
            // prints no second line.
            const std::vector<PortUser> holders = portUsers().holdersOf(deviceName);
            if (!holders.empty())
                std::fprintf(stderr, "serial: %s is held by %s\n", path.c_str(), describe(holders).c_str());
        }
    }
    return device;
}

// Does nothing unless the last open of this name failed.
void HostSerialPorts::explainOpenFailure(const std::wstring& deviceName) {
    Failure failure;
    {
        std::lock_guard lock(mutex_);
        auto found = failed_.find(deviceName);
        if (found == failed_.end()) return;
        failure = found->second;
        // Stamping the current userActionCount() makes a repeat of the same path and error count
        // as new once that count has changed. Without such a change, the Failure equals the one
        // explained last and the function returns silently.
        failure.userActions = userActionCount();
        auto last = explained_.find(deviceName);
        // The same failure again in the same run of retries: said once is enough.
        if (last != explained_.end() && last->second == failure) return;
        // Recorded while still locked, but the lock is let go before the slower facts below are
        // gathered, so concurrent opens are not held up by them.
        explained_[deviceName] = failure;
    }
    OpenFailureFacts facts;
    facts.deviceName = deviceName;
    facts.hostPath = failure.path;
    facts.errorCode = failure.errorCode;
    facts.origin = serialPathOrigin(deviceName);
    facts.foundNote = foundSerialPathNote(deviceName);
    // Permission errors are the only ones where the user's name and the device's group explain
    // anything.
    if (failure.errorCode == EACCES || failure.errorCode == EPERM) {
        facts.userName = userName();
        deviceGroup(failure.path, facts.userName, facts);
    }
    // Busy: who else holds the port, and whether this process itself already has it open.
    if (failure.errorCode == EBUSY) {
        facts.holders = portUsers().holdersOf(deviceName);
        facts.heldByThisProgram = ProcPortUsers::openHere(failure.path);
    }
    // A missing device gets the list of serial ports there are, so the user can see what to map
    // the name to.
    if (failure.errorCode == ENOENT || failure.errorCode == ENODEV || failure.errorCode == ENXIO)
        for (const PortCandidate& port : ports_.list()) facts.serialPorts.push_back(toUtf8(ReceiverSearch::portName(port)));

    const OpenFailureHelp help = describeOpenFailure(facts);
    for (const std::string& line : help.stderrLines) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    MessageBoxPresenter& boxes = messageBoxes();
    // The lines are already on standard error; the box is shown only to a user who does not read
    // it.
    if (!boxes.userReadsStandardError())
        boxes.show(nullptr, help.boxText, OpenFailureHelp::Title, MessageBoxType::IconStop);
}

// ports is declared first, so it is built before serial and destroyed after it, which meets the
// constructor's rule that it outlive the service.
SerialPorts& hostSerialPorts() {
    static SysfsPortCandidates ports;
    static HostSerialPorts serial(ports);
    return serial;
}

}  // namespace platform
