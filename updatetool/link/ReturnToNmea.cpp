// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/link/ReturnToNmea.h"

#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/link/WaitSeconds.h"
#include "updatetool/state/ProgramState.h"

namespace {

struct RepairRow {
    uint32_t baud;
    // How many times ReturnToNmea is tried at baud before the next row.
    int attempts;
};

// 115200 is left to the update, which knows the receiver may run its fresh firmware there.
constexpr RepairRow RepairPlan[] = {{38400, 2}, {57600, 2}};

}  // namespace

NmeaReturn ReturnToNmea(uint32_t baud) {
    // Both connections are closed so that serialLink can open COM2: itself.
    OpenGpsPort(false);
    serialLink.Close();
    WaitSeconds(2);
    // A failed open ends the whole repair: RunRepair stops on OpenFailed.
    if (!serialLink.Open(L"COM2:", baud)) return OpenFailed;
    WaitSeconds(2);
    serialLink.SwitchToNmea();
    WaitSeconds(2);
    serialLink.Close();
    OpenGpsPort(false);
    OpenGpsPort(true);
    // Success is judged back on GpsPort at 4800: a version line must come within the read limit.
    return PollVersionSentence() ? Switched : NotSwitched;
}

bool RunRepair() {
    bool result = false;
    bool stop = false;
    for (const RepairRow& row : RepairPlan) {
        // Switched and OpenFailed end every row; NotSwitched tries again at the same rate or moves
        // to the next.
        for (int attempt = 0; attempt < row.attempts && !stop; ++attempt) {
            switch (ReturnToNmea(row.baud)) {
                case Switched: result = true; stop = true; break;
                case OpenFailed: result = false; stop = true; break;
                case NotSwitched: break;
            }
        }
        if (stop) break;
    }
    // Run on every outcome, before workerDone is set.
    ReleasePortsAndFiles();
    workerDone = 1;
    return result;
}

void ReleasePortsAndFiles() {
    OpenGpsPort(false);
    loaderFile.reset();
    firmwareFile.reset();
    serialLink.Close();
}
