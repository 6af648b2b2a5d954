#include "platform/Services.h"

namespace platform {

namespace {
Services& current() {
    static Services installed;
    return installed;
}
}  // namespace

Services& services() { return current(); }

void install(const Services& replacement) {
    Services& s = current();
    s.serial = replacement.serial ? replacement.serial : &hostSerialPorts();
    s.clock = replacement.clock ? replacement.clock : &hostClock();
    s.files = replacement.files ? replacement.files : &hostFiles();
    s.messageBoxes = replacement.messageBoxes ? replacement.messageBoxes : &stderrMessageBoxes();
    s.resources = replacement.resources ? replacement.resources : &hostResources();
    s.processes = replacement.processes ? replacement.processes : &hostProcesses();
    s.power = replacement.power ? replacement.power : &hostPower();
    s.threads = replacement.threads ? replacement.threads : &hostThreads();
    s.portUsers = replacement.portUsers ? replacement.portUsers : &hostPortUsers();
}

void installHostServices() { install(Services{}); }

SerialPorts& serialPorts() { return current().serial ? *current().serial : hostSerialPorts(); }
Clock& clock() { return current().clock ? *current().clock : hostClock(); }
Files& files() { return current().files ? *current().files : hostFiles(); }
MessageBoxPresenter& messageBoxes() {
    return current().messageBoxes ? *current().messageBoxes : stderrMessageBoxes();
}
Resources& resources() { return current().resources ? *current().resources : hostResources(); }
Processes& processes() { return current().processes ? *current().processes : hostProcesses(); }
Power& power() { return current().power ? *current().power : hostPower(); }
Threads& threads() { return current().threads ? *current().threads : hostThreads(); }
PortUsers& portUsers() { return current().portUsers ? *current().portUsers : hostPortUsers(); }

}  // namespace platform

int MessageBox(CWnd* owner, const std::wstring& text, const std::wstring& title, uint32_t type) {
    return platform::messageBoxes().show(owner, text, title, type);
}
