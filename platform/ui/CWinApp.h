// SPDX-License-Identifier: GPL-2.0-or-later
// The application object: one per program, created before start-up. Start-up runs its
// StartUp hook; the program has no message loop of its own, so the hook's return ends it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/MessageBox.h"

class CWnd;

class CWinApp {
public:
    // appName: the title of the application's standard message box; empty: the program's
    // file name.
    explicit CWinApp(const std::wstring& appName = {});
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The start-up hook. Its result is not an error: false ends the program normally, and so
    // does true, since nothing would keep a message loop going without a main window.
    virtual bool StartUp();

    // Platform start-up: runs the hook on the calling thread (the window thread) and returns
    // the program's exit status, ExitStatus().
    int Run();
    // After the hook has returned: the program's exit status; 0 unless a program says otherwise.
    virtual int ExitStatus();

    const std::wstring& appName() const { return appName_; }
    CWnd* mainWindow = nullptr;

    // Window thread: the host asks the program to end (see PostEndRequest). The main window
    // takes it (CWnd::TakeEndRequest: a dialog while its modal loop runs); until it does, the
    // request waits for the main dialog's loop to start (TakeWaitingEndRequest), so a dialog's
    // initialisation is never cut short; after the loop nothing comes of it, the program is
    // ending anyway.
    void EndRequested();
    // Window thread: takes the request that waits for the main dialog's loop; false if none.
    bool TakeWaitingEndRequest();
    // Window thread: the host asks the program to stop for a while (Ctrl-Z, see PostStopRequest).
    // Runs stop, which returns once the program is continued, unless the main window refuses
    // (CWnd::TakeStopRequest); a refused request is dropped.
    void StopRequested(const std::function<void()>& stop);

    // The one application object, or null.
    static CWinApp* current();

private:
    std::wstring appName_;
    bool endWaiting_ = false;  // window thread only
};

namespace platform::ui {
class FrontEnd;
}

// Any thread, never waits: how a request of the host to end the program (a signal) reaches it.
// Queued to ui's window thread, where the one application object takes it (EndRequested).
void PostEndRequest(platform::ui::FrontEnd& ui);
// Any thread, never waits: the same for a request to stop for a while; stop carries it out on the
// window thread (StopRequested). Without an application object, stop runs all the same.
void PostStopRequest(platform::ui::FrontEnd& ui, std::function<void()> stop);

// The application's standard message box: the application's name as title, OK button.
int ApplicationMessageBox(const std::wstring& text, uint32_t type = platform::MessageBoxType::Ok);
