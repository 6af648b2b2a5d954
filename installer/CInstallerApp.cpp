// SPDX-License-Identifier: GPL-2.0-or-later
#include "installer/CInstallerApp.h"

#include "installer/CInstallerDlg.h"

bool CInstallerApp::StartUp() {
    CInstallerDlg dialog;
    mainWindow = &dialog;
    dialog.DoModal();
    mainWindow = nullptr;
    // false: no message loop of the application's own follows.
    return false;
}
