// SPDX-License-Identifier: GPL-2.0-or-later
// The model of one dialog's controls: its template, the state of every control and of the
// dialog's own window, and the front-end window that shows them. CWnd, the controls and the
// data exchange work on this model; only CDialog sees the dialog as a whole.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ControlState.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WindowThreadCore.h"

namespace platform::ui {

class DialogControls {
public:
    explicit DialogControls(const DialogTemplate& dialogTemplate);

    const DialogTemplate& dialogTemplate() const { return template_; }
    // Index of the first control with this id, or -1.
    int indexOf(int controlId) const { return template_.indexOf(controlId); }

    // Any thread. NoWindow before the dialog's window exists and after it is gone.
    WindowHandle handle() const { return handle_.load(); }
    void setHandle(WindowHandle window) { handle_ = window; }

    // --- Window thread -----------------------------------------------------------------------
    const ControlState& state(int index) const { return controls_[index]; }
    const std::vector<ControlState>& states() const { return controls_; }
    // Applies change to control index and, when the window exists, hands the new state to the
    // front end together with what changed; a change that alters nothing is not handed on.
    void change(int index, const std::function<void(ControlState&)>& change);
    // Takes what the user typed or picked; the front end shows it already.
    void takeEdit(int index, const std::wstring& text, int selected);

    bool windowShown = false;

private:
    const DialogTemplate& template_;
    std::vector<ControlState> controls_;
    std::atomic<WindowHandle> handle_{NoWindow};
};

// Runs work on the window thread and waits for it: at once on the window thread or without a
// front end, else as a synchronous request.
void onWindowThread(const std::function<void()>& work);

}  // namespace platform::ui
