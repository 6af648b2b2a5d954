// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/HostServices.h"

namespace platform {

// Gathers one host backend for each of the ten roles that the static_assert below counts.
Services hostServices() {
    Services host;
    host.serial = &hostSerialPorts();
    host.clock = &hostClock();
    host.files = &hostFiles();
    host.messageBoxes = &stderrMessageBoxes();
    host.resources = &hostResources();
    host.processes = &hostProcesses();
    host.power = &hostPower();
    host.threads = &hostThreads();
    host.portUsers = &hostPortUsers();
    host.choices = &stderrChoices();
    return host;
}

// A role added to Services gets its host backend above and its place here.
static_assert(sizeof(Services) == 10 * sizeof(void*), "every role of Services is listed in this file");

// Starts from the host backends, and each non-null role of instead replaces its host counterpart.
// The default, empty Services therefore installs the host's own.
void installHostServices(const Services& instead) {
    Services chosen = hostServices();
    // A generic lambda, so the one helper fits each role's own pointer type.
    auto take = [](auto*& field, auto* replacement) {
        if (replacement != nullptr) field = replacement;
    };
    take(chosen.serial, instead.serial);
    take(chosen.clock, instead.clock);
    take(chosen.files, instead.files);
    take(chosen.messageBoxes, instead.messageBoxes);
    take(chosen.resources, instead.resources);
    take(chosen.processes, instead.processes);
    take(chosen.power, instead.power);
    take(chosen.threads, instead.threads);
    take(chosen.portUsers, instead.portUsers);
    take(chosen.choices, instead.choices);
    install(chosen);
}

}  // namespace platform
