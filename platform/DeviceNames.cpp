// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/DeviceNames.h"

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/Text.h"

namespace platform {

namespace {

// n of "COMn:" (1 to 255, any case); 0 when the name is not one.
unsigned comNumber(const std::wstring& name) {
    // Needs at least "COM", one character and a colon; the three letters are compared without
    // regard to case, but the colon must be literal, so "com12:" passes and "COM12" does not.
    if (name.size() < 5 || std::towupper(name[0]) != L'C' || std::towupper(name[1]) != L'O' ||
        std::towupper(name[2]) != L'M' || name.back() != L':')
        return 0;
    // Drops "COM" and the trailing colon: "COM12:" leaves "12", which the loop turns into 1*10+2 =
    // 12.
    std::wstring digits = name.substr(3, name.size() - 4);
    // At most three digits keep n below 1000, so the loop cannot overflow; "COM0:" and "COM256:"
    // still fail the range check below.
    if (digits.empty() || digits.size() > 3) return 0;
    unsigned n = 0;
    for (wchar_t d : digits) {
        if (d < L'0' || d > L'9') return 0;
        n = n * 10 + static_cast<unsigned>(d - L'0');
    }
    return n >= 1 && n <= 255 ? n : 0;
}

// An empty variable counts as unset, so DEVICE_COM2= falls through to the found port or the
// default.
const char* variableValue(unsigned n) {
    const std::string var = "DEVICE_COM" + std::to_string(n);
    const char* value = std::getenv(var.c_str());
    return value && *value ? value : nullptr;
}

struct Found {
    std::string path;
    std::string note;
};

// The window thread finds a port; the worker opens it afterwards.
std::mutex foundMutex;
// Keyed by port number, so "COM2:" and "com2:" share one entry; every use holds foundMutex.
std::map<unsigned, Found>& foundPorts() {
    static std::map<unsigned, Found> ports;
    return ports;
}

}  // namespace

// Tries the variable first, then the found path, then the default: "COM2:" with neither gives
// /dev/ttyS1.
std::string hostSerialPath(const std::wstring& deviceName) {
    const unsigned n = comNumber(deviceName);
    if (n == 0) return {};
    if (const char* value = variableValue(n)) return value;
    {
        std::lock_guard lock(foundMutex);
        auto found = foundPorts().find(n);
        // An entry with an empty path carries only a note and leaves the default in force.
        if (found != foundPorts().end() && !found->second.path.empty()) return found->second.path;
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}

SerialPathOrigin serialPathOrigin(const std::wstring& deviceName) {
    const unsigned n = comNumber(deviceName);
    if (n == 0) return SerialPathOrigin::NotSerial;
    if (variableValue(n)) return SerialPathOrigin::Variable;
    std::lock_guard lock(foundMutex);
    auto found = foundPorts().find(n);
    return found != foundPorts().end() && !found->second.path.empty() ? SerialPathOrigin::Found
                                                                      : SerialPathOrigin::Default;
}

void setFoundSerialPath(const std::wstring& deviceName, const std::string& path, const std::string& note) {
    const unsigned n = comNumber(deviceName);
    if (n == 0) return;
    std::lock_guard lock(foundMutex);
    foundPorts()[n] = Found{path, note};
}

std::string foundSerialPathNote(const std::wstring& deviceName) {
    const unsigned n = comNumber(deviceName);
    // n is not checked here: a non-COM name gives 0, which setFoundSerialPath never stores, so the
    // result is empty.
    std::lock_guard lock(foundMutex);
    auto found = foundPorts().find(n);
    return found != foundPorts().end() ? found->second.note : std::string();
}

std::string hostRootFolder() {
    std::string root;
    if (const char* r = std::getenv("DEVICE_ROOT"); r && *r) {
        root = r;
    } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        // The base directory rules ignore a relative XDG_DATA_HOME: it would follow the working folder.
        root = std::string(data) + "/device-root";
    } else {
        const char* home = std::getenv("HOME");
        root = std::string(home && *home ? home : "/tmp") + "/.local/share/device-root";
    }
    // A failure to create the folder is ignored; the path is still returned, and file operations
    // in it fail later.
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    return root;
}

std::string hostFilePath(const std::wstring& deviceFileName) {
    std::string name = toUtf8(deviceFileName);
    for (char& c : name)
        if (c == '\\') c = '/';
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    return hostRootFolder() + "/" + name;
}

}  // namespace platform
