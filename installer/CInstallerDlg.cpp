// SPDX-License-Identifier: GPL-2.0-or-later
#include "installer/CInstallerDlg.h"

#include "installer/ExtractPayload.h"
#include "installer/InstallerTemplate.h"
#include "installer/Resource.h"
#include "platform/Services.h"
#include "platform/ui/CDataExchange.h"

const wchar_t* const CopyingFilesText = L"Copying files, please wait.";

CInstallerDlg::CInstallerDlg(CWnd* parent) : CDialog(InstallerDialogTemplate(), parent), icon_(IDR_MAINFRAME) {
    OnButton(IDC_INSTALL, [this] { OnInstall(); });
    OnButton(IDC_EXIT, [this] { OnExit(); });
}

CInstallerDlg::~CInstallerDlg() = default;

// The dialog has no fields.
void CInstallerDlg::DoDataExchange(CDataExchange& dx) { CDialog::DoDataExchange(dx); }

bool CInstallerDlg::OnDialogInit() {
    CDialog::OnDialogInit();
    SetIcon(icon_, true);
    SetIcon(icon_, false);
    // This size, not the template's, is the one the window has.
    SetWindowPos({.topMost = true, .x = 52, .y = 32, .width = 218, .height = 170});
    ShowWindow(true);
    return true;
}

void CInstallerDlg::OnInstall() {
    GetDlgItem(IDC_INSTALL)->EnableWindow(false);
    GetDlgItem(IDC_EXIT)->EnableWindow(false);
    CWnd* status = GetDlgItem(IDC_STATUS);
    status->SetWindowText(CopyingFilesText);
    // Nothing else is painted until this handler returns: the user sees this text meanwhile.
    status->UpdateWindow();

    platform::Clock& clock = platform::clock();
    ExtractPayload(L"1.bin", L"\\dlgsp2.bin", L"Bin", IDR_LOADER_IMAGE);
    clock.sleepMilliseconds(InstallStepPauseMs);
    ExtractPayload(L"2.exe", L"\\Ferrovane.exe", L"Exe", IDR_UPDATE_TOOL);
    clock.sleepMilliseconds(InstallStepPauseMs);
    ExtractPayload(L"3.s", L"\\Kelvo300_GPS_Firmware_R10.s", L"Firmware", IDR_FIRMWARE_IMAGE);
    clock.sleepMilliseconds(InstallStepPauseMs);

    platform::Files& files = platform::files();
    files.remove(L"1.bin");
    files.remove(L"2.exe");
    files.remove(L"3.s");
    clock.sleepMilliseconds(InstallStepPauseMs);

    // Not waited for; the installer closes whether it started or not.
    platform::processes().start(L"\\Ferrovane.exe");
    PostCloseRequest();
}

void CInstallerDlg::OnExit() { EndDialog(ExitResult); }
