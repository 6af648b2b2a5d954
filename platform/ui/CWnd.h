// SPDX-License-Identifier: GPL-2.0-or-later
// A window of the dialog layer: either a dialog's own window or one control of a dialog.
// Every operation may be called on any thread: off the window thread it becomes a synchronous
// request to it, as a message sent to a window of another thread would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/DialogControls.h"
#include "platform/ui/FrontEnd.h"

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Binds this object to control controlIndex (template position) of a dialog's controls;
    // -1 binds it to the dialog's own window.
    void Attach(platform::ui::DialogControls* controls, int controlIndex);
    // The front end's window: the dialog's, for a control too; NoWindow before it exists.
    platform::ui::WindowHandle windowHandle() const;

    // Controls.
    void SetWindowText(const std::wstring& text);
    void EnableWindow(bool enable);
    // For a dialog's own window this shows or hides the window itself.
    void ShowWindow(bool show);

    // A dialog's own window.
    void SetWindowPos(const platform::ui::WindowPlacement& placement);
    void CenterWindow();
    void SetIcon(int iconResource, bool large);
    void UpdateWindow();
    void SetTimer(uint32_t timerId, uint32_t periodMs);
    void KillTimer(uint32_t timerId);
    void PostCloseRequest();

    // Default timer handling: nothing.
    virtual void OnTimerTick(uint32_t timerId);

    // Window thread: the host asks the program to end, and the application hands it to its main
    // window (CWinApp::EndRequested). true: taken; false: not now, it waits (a plain window never
    // takes it, a dialog only while its modal loop runs).
    virtual bool TakeEndRequest() { return false; }
    // Window thread: the host asks the program to stop for a while (CWinApp::StopRequested).
    // true lets it stop now (a plain window always does), false refuses.
    virtual bool TakeStopRequest() { return true; }

protected:
    // Changes this control's state on the window thread and shows the change.
    void changeControl(const std::function<void(platform::ui::ControlState&)>& change);
    platform::ui::ControlState controlState() const;
    bool isControl() const { return controls_ != nullptr && index_ >= 0; }
    // Runs a front-end call for the dialog's window on the window thread, when the window exists.
    void withWindow(const std::function<void(platform::ui::FrontEnd&, platform::ui::WindowHandle)>& call);

    platform::ui::DialogControls* controls_ = nullptr;
    int index_ = -1;  // -1: the dialog's own window
};
