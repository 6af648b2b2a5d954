// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/ui/CUpdateToolDlg.h"

#include <algorithm>
#include <cstdio>

#include "platform/MessageBox.h"
#include "platform/OpenFailureHelp.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/ui/CProgressCtrl.h"
#include "platform/ui/CDataExchange.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/SystemIdle.h"
#include "updatetool/link/FirmwareVersion.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReachReceiver.h"
#include "updatetool/link/ReturnToNmea.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/transfer/UpdateWorker.h"
#include "updatetool/ui/Resource.h"
#include "updatetool/ui/UpdateFilesCheck.h"
#include "updatetool/ui/UpdateToolTemplate.h"

const wchar_t* const StartWarningText =
    L"In order to upgrade the GPS-Firmware correctly, please stop ALL applications and apply external power "
    L"to the device. It may take 5 minutes for upgrading.";

namespace {

// Bare names: the device has no working folder, so they resolve in the root folder.
constexpr const wchar_t* LoaderFileName = L"dlgsp2.bin";
constexpr const wchar_t* FirmwareFileName = L"Kelvo300_GPS_Firmware_R10.s";

std::wstring Named(const platform::PortUser& user) { return platform::fromUtf8(platform::describe(user)); }

std::wstring HowToStop(const std::wstring& programName) {
    std::wstring text;
    for (const std::wstring& line : platform::howToStop(programName)) text += (text.empty() ? L"" : L"\n") + line;
    return text;
}

// For every gpsd that runs, whatever its process is called.
const std::wstring StopGpsd = HowToStop(L"gpsd");

// One line for each program that could write to the port while the receiver is in its loader.
std::wstring PortInUseText(const std::vector<platform::PortUser>& holders,
                           const std::vector<platform::PortUser>& gpsd) {
    std::wstring text = L"Another program can use the receiver's port COM2, so the update does not start:";
    for (const platform::PortUser& user : holders)
        text += L"\n" + Named(user) + L" has the port open. " + HowToStop(user.name);
    // gpsd takes a GPS port while we have it closed between two steps, even one it does not hold now.
    for (const platform::PortUser& user : gpsd)
        if (std::find(holders.begin(), holders.end(), user) == holders.end())
            text += L"\n" + Named(user) + L" runs and can take the port during the update. " + StopGpsd;
    return text + L"\nThen press Update again.";
}

}  // namespace

CUpdateToolDlg::CUpdateToolDlg(CWnd* parent)
    : CDialog(UpdateToolDialogTemplate(), parent), icon_(IDR_MAINFRAME) {
    OnButton(IDC_LOADER_FILE, [this] { OnLoaderFile(); });
    OnButton(IDC_UPDATE, [this] { OnUpdate(); });
    OnButton(IDC_TARGET_FILE, [this] { OnTargetFile(); });
    OnButton(IDC_FW_VERSION, [this] { OnFwVersion(); });
    OnButton(IDC_REPAIR, [this] { OnRepair(); });
}

CUpdateToolDlg::~CUpdateToolDlg() {
    // Nothing may reach a dialog that is gone.
    if (mainDialog == this) mainDialog = nullptr;
}

void CUpdateToolDlg::DoDataExchange(CDataExchange& dx) {
    CDialog::DoDataExchange(dx);
    dx.Text(IDC_LOADER_PATH, loaderPathText);
    statusText.Exchange([&](std::wstring& text) { dx.Text(IDC_STATUS, text); });
    dx.Control(IDC_PORT, portChoice);
    dx.ComboText(IDC_PORT, portChoiceText);
    dx.Text(IDC_CURRENT_VERSION, currentVersionText);
    dx.Text(IDC_NEW_VERSION, newVersionText);
}

bool CUpdateToolDlg::OnDialogInit() {
    SetWindowPos({.topMost = true, .x = 10, .y = 10, .width = 297, .height = 202});
    ShowWindow(false);
    ::MessageBox(this, StartWarningText, L"Warning");
    ShowWindow(true);
    CDialog::OnDialogInit();
    SetIcon(icon_, true);
    SetIcon(icon_, false);
    CenterWindow();
    UpdateData(true);
    UpdateData(false);
    mainDialog = this;
    GetDlgItem(IDC_STATUS)->SetWindowText(L"Ready");
    SetTimer(StatusTimerId, StatusTimerMs);
    idleStatusTimerMs_ = StatusTimerMs;
    // Blocks the dialog for as long as the read takes, up to its time limit; a receiver another
    // program left in another state is found and brought back first.
    versionRead_ = ReadVersionInAnyState();
    UpdateData(true);
    currentVersionText = currentVersion;
    UpdateData(false);
    SetTimer(StartTimerId, StartTimerMs);
    return true;
}

void CUpdateToolDlg::OnTimerTick(uint32_t timerId) {
    if (timerId == StartTimerId) {
        CDialog::OnTimerTick(timerId);
        KillTimer(StartTimerId);
        return;
    }
    // Read before the status: the worker sets its last text before it clears updateBusy, so
    // the program does not end before that text is shown.
    const bool updateOver = updateBusy.load() == 0;
    int dirty = 1;
    if (statusDirty.compare_exchange_strong(dirty, 0)) UpdateData(false);
    const bool stopped = workerDone.load() != 0;
    if (stopped) {
        KillTimer(StatusTimerId);
        idleStatusTimerMs_ = 0;
        GetDlgItem(IDC_UPDATE)->EnableWindow(true);
    }
    SystemIdleTimerReset();
    CDialog::OnTimerTick(timerId);
    if (!endAfterUpdate_) return;
    if (updateOver) {
        OnCloseRequest();
    } else if (stopped) {
        // The worker is in its last steps: one more tick finds it gone.
        SetTimer(StatusTimerId, UpdateStatusTimerMs);
    }
}

bool CUpdateToolDlg::closeConnectionsUnlessBusy() {
    if (updateBusy.load() != 0) return false;
    OpenGpsPort(false);
    serialLink.Close();
    return true;
}

void CUpdateToolDlg::OnOkCommand() {
    if (!closeConnectionsUnlessBusy()) return;
    CDialog::OnOkCommand();
}

void CUpdateToolDlg::OnCancelCommand() {
    if (!closeConnectionsUnlessBusy()) return;
    CDialog::OnCancelCommand();
}

void CUpdateToolDlg::OnCloseRequest() {
    if (!closeConnectionsUnlessBusy()) return;
    CDialog::OnCloseRequest();
}

void CUpdateToolDlg::OnEndRequest() {
    if (updateBusy.load() == 0) {
        OnCloseRequest();
        return;
    }
    // Ending now would leave the receiver in its loader with half a flash.
    if (!endAfterUpdate_) {
        std::fputs("Ferrovane: an update is running; the program ends by itself when the update has ended\n", stderr);
    }
    endAfterUpdate_ = true;
}

bool CUpdateToolDlg::OnStopRequest() {
    if (updateBusy.load() == 0) return true;
    // Stopped, the program would leave the receiver in its loader while the acknowledgement's
    // time limit runs out.
    if (!stopRefusalSaid_) std::fputs("Ferrovane: an update is running and must not be suspended; it goes on\n", stderr);
    stopRefusalSaid_ = true;
    return false;
}

void CUpdateToolDlg::OnUpdate() {
    UpdateData(true);
    UpdateData(false);
    UpdateData(true);
    ReleasePortsAndFiles();
    workerDone = 0;

    platform::PowerStatus power;
    if (!platform::power().query(power)) return;
    if (power.acLineStatus == platform::AcLine::Offline) {
        ::MessageBox(this, L"Please plug in AC adatper or other external power source!", L"Ferrovane");
        return;
    }
    if (portInUseElsewhere()) return;
    // The update's first step speaks NMEA at 4800: a receiver not read at start may speak otherwise.
    if (!versionRead_) versionRead_ = ReachReceiver();

    SetTimer(StatusTimerId, UpdateStatusTimerMs);
    progressBar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS));
    // Both taken whole now: the worker sends the bytes checked here. A file that is not there is
    // the worker's to find: it ends at once.
    if (refuseUnsoundFiles()) return;

    // Set before the thread starts: OK, Cancel and close are refused from its first step on.
    updateBusy = 1;
    stopRefusalSaid_ = false;
    if (platform::threads().startDetached(UpdateWorker)) {
        UpdateData(true);
        UpdateData(false);
    } else {
        updateBusy = 0;
        ::MessageBox(this, L"Create thread failed!", L"Update");
    }
    GetDlgItem(IDC_UPDATE)->EnableWindow(false);
}

bool CUpdateToolDlg::portInUseElsewhere() {
    const auto holders = platform::portUsers().holdersOf(L"COM2:");
    const auto gpsd = platform::portUsers().runningGpsd();
    if (holders.empty() && gpsd.empty()) return false;
    ::MessageBox(this, PortInUseText(holders, gpsd), L"Ferrovane");
    return true;
}

bool CUpdateToolDlg::refuseUnsoundFiles() {
    UpdateFiles files = TakeUpdateFiles(LoaderFileName, FirmwareFileName);
    std::wstring refusal = files.refusal;
    if (refusal.empty() && (files.loaderStandIn || files.firmwareStandIn) && !simulatedReceiverRecognised())
        refusal = StandInRefusal(files, LoaderFileName, FirmwareFileName);
    if (refusal.empty()) {
        loaderFile = std::move(files.loader);
        firmwareFile = std::move(files.firmware);
        return false;
    }
    ReleasePortsAndFiles();
    // As the power refusal leaves it: the update never started.
    if (idleStatusTimerMs_ != 0) {
        SetTimer(StatusTimerId, idleStatusTimerMs_);
    } else {
        KillTimer(StatusTimerId);
    }
    ::MessageBox(this, refusal.c_str(), L"Ferrovane");
    return true;
}

bool CUpdateToolDlg::simulatedReceiverRecognised() {
    if (simulatedReceiver.load() == SimulatedReceiver::Unsure) {
        // The read began inside a line, perhaps the announcement: listen to the next version line.
        OpenGpsPort(true);
        RecogniseReceiver();
        OpenGpsPort(false);
    }
    return simulatedReceiver.load() == SimulatedReceiver::Yes;
}

void CUpdateToolDlg::chooseFile(int pathControlId, const wchar_t* filter) {
    CFileDialog dialog(L"", L"\\My Document", FileDialogFlag::Explorer, filter, this);
    dialog.SetTitle(L"Specify a Boot Loader File");
    if (dialog.DoModal() != IdOk) return;
    GetDlgItem(pathControlId)->SetWindowText(dialog.GetPathName());
}

void CUpdateToolDlg::OnLoaderFile() {
    chooseFile(IDC_LOADER_PATH, L"Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||");
}

void CUpdateToolDlg::OnTargetFile() {
    chooseFile(IDC_FIRMWARE_PATH, L"Hitachi Files (*.s)|*.s|Motorola Files (*.s3)|*.s3|All Files (*.*)|*.*||");
}

void CUpdateToolDlg::OnFwVersion() {
    OpenGpsPort(false);
    OpenGpsPort(true);
    ReadFirmwareVersion();
}

void CUpdateToolDlg::OnRepair() {
    UpdateData(true);
    CWnd* repair = GetDlgItem(IDC_REPAIR);
    repair->EnableWindow(false);
    bool repaired = RunRepair();
    SetStatus(repaired ? L"Check successfully." : L"Check&Repair fail.");
    repair->EnableWindow(true);
}
