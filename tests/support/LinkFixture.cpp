// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/LinkFixture.h"

#include "platform/posix/HostServices.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/ReturnToNmea.h"
#include "updatetool/state/ProgramState.h"

namespace testing_support {

void LinkFixture::useReceiver(const sim::Options& options) {
    // Whatever ports and files the fixture held are released before the ports object is replaced.
    // The installed services point at fixture members, which stay in place until TearDown installs
    // the host services again.
    ReleasePortsAndFiles();
    ports = std::make_unique<FakeSerialPorts>(clock, options);
    platform::Services fakes;
    fakes.serial = ports.get();
    fakes.clock = &clock;
    fakes.files = &files;
    fakes.messageBoxes = &boxes;
    fakes.power = &power;
    fakes.threads = &threads;
    fakes.portUsers = &portUsers;
    platform::install(fakes);
}

void LinkFixture::SetUp() {
    // Each test starts with a receiver built from default options, no current version and no
    // simulated receiver.
    sim::Options options;
    useReceiver(options);
    currentVersion.clear();
    simulatedReceiver = SimulatedReceiver::No;
    // Program-wide: a text the previous test left would show at the next start.
    statusText.Set(L"");
    statusDirty = 0;
    updateBusy = 0;
    workerDone = 0;
    updateFailed = 0;
}

void LinkFixture::TearDown() {
    // Threads are joined first, so none still uses the fakes when they are released and the host
    // services are put back.
    threads.joinAll();
    ReleasePortsAndFiles();
    platform::installHostServices();
}

std::vector<std::string> LinkFixture::writtenStrings() const {
    std::vector<std::string> out;
    // Each write becomes one string, so boundaries between writes are kept.
    for (const auto& w : ports->writes()) out.emplace_back(w.bytes.begin(), w.bytes.end());
    return out;
}

}  // namespace testing_support
