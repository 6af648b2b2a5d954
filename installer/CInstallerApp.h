// SPDX-License-Identifier: GPL-2.0-or-later
// The installer's application object: its start-up runs the one dialog, and the program ends
// when the dialog ends.
#pragma once

#include "platform/ui/CWinApp.h"

class CInstallerApp : public CWinApp {
public:
    bool StartUp() override;
};
