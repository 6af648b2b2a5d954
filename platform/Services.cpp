// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Services.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {
// This thread's box watch, empty when none.
thread_local std::function<void()> boxWatch;

// A function-local static, so the record exists from the first call on whatever the order of
// static start-up, with every role null until install puts something there.
Services& current() {
    static Services installed;
    return installed;
}

// Carrying on without the service would act on nothing, or on the wrong machine's.
template <typename Service>
Service& installed(Service* service, const char* role) {
    // Aborting here makes a start that forgot a role fail on its first use, naming the role,
    // instead of running on a null pointer.
    if (service == nullptr) {
        std::fprintf(stderr, "internal error: no %s service installed (a program installs the host's at its start, "
                             "a test its own)\n", role);
        std::abort();
    }
    return *service;
}
}  // namespace

Services& services() { return current(); }

// The whole record is replaced: a role left null in replacement is no longer installed, even if
// one was before.
void install(const Services& replacement) { current() = replacement; }

// Each accessor reads the record at call time, so an install takes effect at the next call, while
// a reference taken earlier still names the service it returned then.
SerialPorts& serialPorts() { return installed(current().serial, "serial port"); }
Clock& clock() { return installed(current().clock, "clock"); }
Files& files() { return installed(current().files, "file"); }
Resources& resources() { return installed(current().resources, "resource"); }
Processes& processes() { return installed(current().processes, "process"); }
Power& power() { return installed(current().power, "power"); }
Threads& threads() { return installed(current().threads, "thread"); }
PortUsers& portUsers() { return installed(current().portUsers, "port user"); }

MessageBoxPresenter& messageBoxes() {
    return current().messageBoxes ? *current().messageBoxes : stderrMessageBoxes();
}

// The watch is per thread: the outer one is saved and restored by the destructor, so watches nest,
// and they must end in reverse order on the thread that made them.
BoxWatch::BoxWatch(std::function<void()> onBox) : outer_(std::exchange(boxWatch, std::move(onBox))) {}

BoxWatch::~BoxWatch() { boxWatch = std::move(outer_); }

Choices& choices() { return current().choices ? *current().choices : stderrChoices(); }

}  // namespace platform

int MessageBox(CWnd* owner, const std::wstring& text, const std::wstring& title, uint32_t type) {
    // Runs before the box is shown, and only for a watch set on the calling thread.
    if (platform::boxWatch) platform::boxWatch();
    return platform::messageBoxes().show(owner, text, title, type);
}
