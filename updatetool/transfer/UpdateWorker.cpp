// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/transfer/UpdateWorker.h"

#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/ui/CProgressCtrl.h"
#include "platform/ui/CWinApp.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReceiverMessages.h"
#include "updatetool/link/ReturnToNmea.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/link/WaitSeconds.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/transfer/LoaderUpload.h"
#include "updatetool/transfer/SRecordTransfer.h"

namespace {

uint32_t EarlyExit() {
    ReleasePortsAndFiles();
    workerDone = 1;
    updateBusy = 0;
    return WorkerEndedEarly;
}

// The link did not open during the return to NMEA; its own box has been shown.
uint32_t LinkFailureExit() {
    ReleasePortsAndFiles();
    workerDone = 1;
    SetStatus(L"serial not opened.");
    updateBusy = 0;
    return WorkerEndedEarly;
}

void ChangeBaudOrSay(uint32_t baud, const wchar_t* refusal) {
    if (!ChangeGpsPortBaud(baud)) MessageBox(nullptr, refusal, L"Update");
}

// The sequence itself: each of its exits ends the worker.
uint32_t UpdateSequence() {
    OpenGpsPort(false);
    OpenGpsPort(true);
    if (progressBar) {
        progressBar->SetRange(0, 100);
        progressBar->SetPos(0);
        progressBar->SetStep(1);
    }
    if (!loaderFile || !firmwareFile || !GpsPort.handle) return EarlyExit();

    SetStatus(L"Switch to SiRF Binary protocal...");
    SendNmeaSentence(BinaryModeSentence);
    WaitSeconds(2);
    SendNmeaSentence(BinaryModeSentence);
    WaitSeconds(4);
    ChangeBaudOrSay(38400, L"Cannot change UART baud rate to 38400!");

    SetStatus(L"Sending update command...");
    WaitSeconds(1);
    SendBinaryFrame(FlashUpdateFrame);
    WaitSeconds(5);
    SendBinaryFrame(BootCommandFrame);
    WaitSeconds(5);
    ChangeBaudOrSay(115200, L"Cannot change UART baud rate to 115200!");

    TransmitTargetLoader();
    SetStatus(L"Waiting...");
    WaitSeconds(5);
    if (progressBar) progressBar->SetPos(0);

    if (TransmitS_RecordFile() == 2)
        ReportPercent(100);
    else
        MessageBox(nullptr, L"Firmware update failed!", L"Update");

    SetStatus(L"Switch to NMEA mode.wait...");
    // The fresh firmware runs its binary protocol at a rate the worker does not know.
    NmeaReturn outcome = ReturnToNmea(115200);
    if (outcome == OpenFailed) return LinkFailureExit();
    const bool switchedAt115200 = outcome == Switched;
    outcome = ReturnToNmea(57600);
    if (outcome == OpenFailed) return LinkFailureExit();
    if (outcome != Switched && !switchedAt115200) {
        outcome = ReturnToNmea(38400);
        if (outcome == OpenFailed) return LinkFailureExit();
        if (outcome == NotSwitched) ApplicationMessageBox(L"Can not Switch to NMEA");
    }

    WaitSeconds(2);
    SendNmeaSentence(RmcRateSentence);
    WaitSeconds(1);
    statusText.Set(L"Firmware upgrade finished.");
    OpenGpsPort(false);
    OpenGpsPort(true);
    ReadFirmwareVersion();
    statusDirty = 1;
    ReleasePortsAndFiles();

    SetStatus(L"Reset GPS module...");
    serialLink.ResetGpsModule();
    platform::clock().sleepMilliseconds(100);
    SetStatus(L"Finished!");
    // workerDone stays 0: after a completed update the Update button stays disabled.
    updateBusy = 0;
    return WorkerCompleted;
}

}  // namespace

uint32_t UpdateWorker() {
    // Whichever layer shows it, every box of this thread tells of a failure: it is noted before
    // the box opens, so before updateBusy is cleared and the program may end.
    updateFailed = 0;
    platform::BoxWatch failures([] { updateFailed = 1; });
    return UpdateSequence();
}
