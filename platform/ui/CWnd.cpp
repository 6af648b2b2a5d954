// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/CWnd.h"

using platform::ui::ControlState;
using platform::ui::FrontEnd;
using platform::ui::frontEnd;
using platform::ui::hasFrontEnd;
using platform::ui::NoWindow;
using platform::ui::onWindowThread;
using platform::ui::WindowHandle;

void CWnd::Attach(platform::ui::DialogControls* controls, int controlIndex) {
    // Until this runs controls_ is null, and every operation below does nothing.
    controls_ = controls;
    index_ = controlIndex;
}

// A control shares its dialog's model, so it reports the dialog's window.
WindowHandle CWnd::windowHandle() const { return controls_ != nullptr ? controls_->handle() : NoWindow; }

void CWnd::changeControl(const std::function<void(ControlState&)>& change) {
    // The dialog's own window (index -1) and an unattached object have no control state to change.
    if (!isControl()) return;
    // Capturing by reference holds because onWindowThread waits until the work has run.
    onWindowThread([&] { controls_->change(index_, change); });
}

ControlState CWnd::controlState() const {
    ControlState state;
    // Off a control this returns a default state: Static, range 0 to 100, position 0, step 10.
    if (!isControl()) return state;
    // Copied out on the window thread, the only thread that reads the model's states.
    onWindowThread([&] { state = controls_->state(index_); });
    return state;
}

void CWnd::SetWindowText(const std::wstring& text) {
    changeControl([&](ControlState& s) { s.text = text; });
}

void CWnd::EnableWindow(bool enable) {
    changeControl([&](ControlState& s) { s.enabled = enable; });
}

void CWnd::ShowWindow(bool show) {
    if (isControl()) {
        changeControl([&](ControlState& s) { s.visible = show; });
        return;
    }
    // Not attached: there is no window to show.
    if (controls_ == nullptr) return;
    onWindowThread([&] {
        // Recorded even when the window does not exist yet; the front end is called only when it
        // does.
        controls_->windowShown = show;
        if (controls_->handle() != NoWindow) frontEnd().showWindow(controls_->handle(), show);
    });
}

// The window operations below act on a dialog that has its window; before and after, there is
// nothing to act on, as with a window handle that is not valid.
void CWnd::withWindow(const std::function<void(FrontEnd&, WindowHandle)>& call) {
    onWindowThread([&] {
        // The handle is checked on the window thread, together with the call.
        if (windowHandle() != NoWindow) call(frontEnd(), windowHandle());
    });
}

void CWnd::SetWindowPos(const platform::ui::WindowPlacement& placement) {
    withWindow([&](FrontEnd& ui, WindowHandle window) { ui.placeWindow(window, placement); });
}

void CWnd::CenterWindow() {
    withWindow([](FrontEnd& ui, WindowHandle window) { ui.centreWindow(window); });
}

void CWnd::SetIcon(int iconResource, bool large) {
    withWindow([&](FrontEnd& ui, WindowHandle window) { ui.setIcon(window, iconResource, large); });
}

void CWnd::UpdateWindow() {
    withWindow([](FrontEnd& ui, WindowHandle window) { ui.repaintNow(window); });
}

void CWnd::SetTimer(uint32_t timerId, uint32_t periodMs) {
    withWindow([&](FrontEnd& ui, WindowHandle window) { ui.setTimer(window, timerId, periodMs); });
}

void CWnd::KillTimer(uint32_t timerId) {
    withWindow([&](FrontEnd& ui, WindowHandle window) { ui.killTimer(window, timerId); });
}

void CWnd::PostCloseRequest() {
    // Posting never waits, from whichever thread.
    WindowHandle window = windowHandle();
    // Checking hasFrontEnd first keeps frontEnd() from aborting when none is installed.
    if (window != NoWindow && hasFrontEnd()) frontEnd().postCloseRequest(window);
}

// Ticks are ignored unless a subclass overrides this.
void CWnd::OnTimerTick(uint32_t) {}
