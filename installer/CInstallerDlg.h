// SPDX-License-Identifier: GPL-2.0-or-later
// The installer's one dialog: OK writes the three payloads into the root folder, starts the
// update tool and closes; Exit closes without writing anything.
#pragma once

#include "platform/ui/CDialog.h"

constexpr uint32_t InstallStepPauseMs = 100;
constexpr int ExitResult = 5;

extern const wchar_t* const CopyingFilesText;

class CInstallerDlg : public CDialog {
public:
    explicit CInstallerDlg(CWnd* parent = nullptr);
    ~CInstallerDlg() override;

    // Button handlers; window thread.
    void OnInstall();
    void OnExit();

protected:
    void DoDataExchange(CDataExchange& dx) override;
    bool OnDialogInit() override;

private:
    int icon_;
};
