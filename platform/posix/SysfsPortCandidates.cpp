// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/SysfsPortCandidates.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/posix/ProcPortUsers.h"
#include "platform/posix/TermiosSerialDevice.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// "ttyUSB10" -> ("ttyUSB", 10), so ttyUSB2 sorts before ttyUSB10.
std::pair<std::string, unsigned long> sortKey(const std::string& name) {
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    const std::string number = name.substr(digits);
    return {name.substr(0, digits), number.empty() ? 0 : std::strtoul(number.c_str(), nullptr, 10)};
}

bool readHex(const fs::path& file, uint16_t& value) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text) || text.empty() || text.size() > 4) return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0') return false;
    value = static_cast<uint16_t>(parsed);
    return true;
}

}  // namespace

SysfsPortCandidates::SysfsPortCandidates(std::string devRoot, std::string sysRoot)
    : devRoot_(std::move(devRoot)), sysRoot_(std::move(sysRoot)) {}

std::vector<PortCandidate> SysfsPortCandidates::list() {
    std::error_code error;
    std::map<std::pair<std::string, unsigned long>, PortCandidate> ports;
    for (const auto& entry : fs::directory_iterator(devRoot_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ttyUSB", 0) != 0 && name.rfind("ttyACM", 0) != 0) continue;
        PortCandidate port;
        port.path = entry.path().string();
        // The tty's device is the USB interface (ttyACM) or the usb-serial port below it
        // (ttyUSB); the USB device with idVendor and idProduct is one or two folders up.
        fs::path device = fs::canonical(fs::path(sysRoot_) / "class/tty" / name / "device", error);
        for (int up = 0; !error && up < 4 && !device.empty() && device != device.root_path(); ++up) {
            uint16_t vendor = 0, product = 0;
            if (readHex(device / "idVendor", vendor) && readHex(device / "idProduct", product)) {
                port.usbVendor = vendor;
                port.usbProduct = product;
                break;
            }
            device = device.parent_path();
        }
        error.clear();
        ports[sortKey(name)] = port;
    }
    // by-id names are links to ../../ttyUSB0: the name that stays when the adapter moves.
    error.clear();
    for (const auto& entry : fs::directory_iterator(fs::path(devRoot_) / "serial/by-id", error)) {
        std::error_code ignored;
        const fs::path target = fs::canonical(entry.path(), ignored);
        if (ignored) continue;
        for (auto& [key, port] : ports) {
            std::error_code same;
            if (port.byId.empty() && fs::equivalent(target, port.path, same) && !same)
                port.byId = entry.path().string();
        }
    }
    std::vector<PortCandidate> listed;
    for (auto& [key, port] : ports) listed.push_back(port);
    return listed;
}

std::unique_ptr<SerialDevice> SysfsPortCandidates::open(const std::string& path, uint32_t& errorCode) {
    // A program that opened the port without a lock would not be kept out by ours.
    if (!ProcPortUsers().holdersOfPath(path).empty()) {
        errorCode = EBUSY;
        return nullptr;
    }
    return TermiosSerialDevice::open(path, errorCode);
}

}  // namespace platform
