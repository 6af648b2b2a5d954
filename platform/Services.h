// The device services the program code calls by role. Each front end or test installs its own
// set at start-up; by default the Linux backends are used. Program code sees only these
// interfaces; the backends are named in platform/posix/HostServices.h, which it cannot include.
#pragma once

#include "Choices.h"
#include "Clock.h"
#include "File.h"
#include "MessageBox.h"
#include "PortUsers.h"
#include "Power.h"
#include "Processes.h"
#include "Resources.h"
#include "SerialDevice.h"
#include "Threads.h"

namespace platform {

struct Services {
    SerialPorts* serial = nullptr;
    Clock* clock = nullptr;
    Files* files = nullptr;
    MessageBoxPresenter* messageBoxes = nullptr;
    Resources* resources = nullptr;
    Processes* processes = nullptr;
    Power* power = nullptr;
    Threads* threads = nullptr;
    PortUsers* portUsers = nullptr;
    Choices* choices = nullptr;
};

// The services in force, as installed: a field left null falls back to its host backend
// (platform_host, platform/posix/HostServices.h) when the service is asked for.
Services& services();
void install(const Services& replacement);

// The service in force for each role.
SerialPorts& serialPorts();
Clock& clock();
Files& files();
MessageBoxPresenter& messageBoxes();
Resources& resources();
Processes& processes();
Power& power();
Threads& threads();
PortUsers& portUsers();

Choices& choices();

// Writes each box to standard error and answers OK at once: for programs without a front end.
MessageBoxPresenter& stderrMessageBoxes();
// Writes each question to standard error and chooses nothing: for programs without a front end.
Choices& stderrChoices();

}  // namespace platform
