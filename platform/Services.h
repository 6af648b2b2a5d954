// SPDX-License-Identifier: GPL-2.0-or-later
// The device services the program code calls by role. Nothing is in place by itself: a program
// installs the host's backends at its start (platform::runProgram; a tool's main through
// platform/posix/HostServices.h), a test its fakes. Program code sees only these interfaces; the
// backends are named in platform/posix/HostServices.h, which it cannot include.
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

// The services in force, as installed; a field left null: nothing installed for that role.
Services& services();
void install(const Services& replacement);

// The service in force for each role, read afresh at each call. A role with nothing installed is
// a fault of the program's start: the call names the role on standard error and aborts. Message
// boxes and questions alone have a default, standard error (below), so that no box is lost.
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
