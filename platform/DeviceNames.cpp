#include "platform/DeviceNames.h"

#include <cstdlib>
#include <cwctype>
#include <filesystem>

#include "platform/Text.h"

namespace platform {

std::string hostSerialPath(const std::wstring& deviceName) {
    // "COMn:" with n from 1 to 255, any case.
    std::wstring name = deviceName;
    if (name.size() < 5 || std::towupper(name[0]) != L'C' || std::towupper(name[1]) != L'O' ||
        std::towupper(name[2]) != L'M' || name.back() != L':')
        return {};
    std::wstring digits = name.substr(3, name.size() - 4);
    if (digits.empty() || digits.size() > 3) return {};
    unsigned n = 0;
    for (wchar_t d : digits) {
        if (d < L'0' || d > L'9') return {};
        n = n * 10 + static_cast<unsigned>(d - L'0');
    }
    if (n < 1 || n > 255) return {};
    const std::string var = "DEVICE_COM" + std::to_string(n);
    if (const char* override = std::getenv(var.c_str()); override && *override) return override;
    return "/dev/ttyS" + std::to_string(n - 1);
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
