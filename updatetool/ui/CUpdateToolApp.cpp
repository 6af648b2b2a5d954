// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/ui/CUpdateToolApp.h"

#include "updatetool/state/ProgramState.h"
#include "updatetool/ui/CUpdateToolDlg.h"

bool CUpdateToolApp::StartUp() {
    CUpdateToolDlg dialog;
    mainWindow = &dialog;
    dialog.DoModal();
    mainWindow = nullptr;
    // false: no message loop of the application's own follows.
    return false;
}

int CUpdateToolApp::ExitStatus() { return UpdateExitStatus(); }
