// Opens "COMn:" on the host device that DeviceNames maps it to.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/DeviceNames.h"
#include "platform/posix/HostServices.h"
#include "platform/Text.h"
#include "platform/posix/TermiosSerialDevice.h"

namespace platform {

namespace {

// "gpsd" (pid 812), "minicom" (pid 4242)
std::string describe(const std::vector<PortUser>& users) {
    std::string text;
    for (const PortUser& user : users) {
        if (!text.empty()) text += ", ";
        text += platform::describe(user);
    }
    return text;
}

class HostSerialPorts : public SerialPorts {
public:
    std::unique_ptr<SerialDevice> open(const std::wstring& deviceName, uint32_t& errorCode) override {
        const std::string path = hostSerialPath(deviceName);
        auto device = TermiosSerialDevice::open(path, errorCode);
        if (!device) {
            // One line for whoever runs the program; the boxes stay as the device shows them.
            std::fprintf(stderr, "serial: %s -> %s: %s\n", toUtf8(deviceName).c_str(),
                         path.empty() ? "(no host device)" : path.c_str(), std::strerror(static_cast<int>(errorCode)));
            // Busy: say who holds it, so the user knows what to stop.
            if (errorCode == EBUSY) {
                const std::vector<PortUser> holders = hostPortUsers().holdersOf(deviceName);
                if (!holders.empty())
                    std::fprintf(stderr, "serial: %s is held by %s\n", path.c_str(), describe(holders).c_str());
            }
        }
        return device;
    }
};

}  // namespace

SerialPorts& hostSerialPorts() {
    static HostSerialPorts ports;
    return ports;
}

}  // namespace platform
