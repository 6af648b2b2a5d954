// SPDX-License-Identifier: GPL-2.0-or-later
// The update tool's application object: its start-up runs the one dialog, and the program
// ends when the dialog ends.
#pragma once

#include "platform/ui/CWinApp.h"

class CUpdateToolApp : public CWinApp {
public:
    bool StartUp() override;
    // 1 when the last update that started showed a failure box, as scripts expect of a flasher.
    int ExitStatus() override;
};
