// SPDX-License-Identifier: GPL-2.0-or-later
// The window front end on wxWidgets: one window thread, the modal loops of dialogs and boxes
// run by wxWidgets, and requests from other threads marshalled onto the window thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/FrontEnd.h"
#include "platform/ui/WindowThreadCore.h"

class wxDialog;
class wxIcon;
class wxTimer;

namespace platform::wx {

class DialogWindow;
class MessageBoxWindow;

class WxFrontEnd : public platform::ui::FrontEnd {
public:
    // The toolkit is set up already (see makeWindowFrontEnd); the calling thread becomes the
    // window thread. The destructor shuts the toolkit down.
    WxFrontEnd();
    ~WxFrontEnd() override;
    WxFrontEnd(const WxFrontEnd&) = delete;
    WxFrontEnd& operator=(const WxFrontEnd&) = delete;

    const char* name() const override { return "window"; }
    bool isWindowThread() const override;
    void runOnWindowThread(const std::function<void()>& work) override;

    platform::ui::WindowHandle createDialog(const platform::ui::DialogControls& controls,
                                            platform::ui::DialogEvents& events) override;
    void destroyDialog(platform::ui::WindowHandle window) override;
    int runModal(platform::ui::WindowHandle window) override;
    void endModal(platform::ui::WindowHandle window, int result) override;
    void postCloseRequest(platform::ui::WindowHandle window) override;
    void post(std::function<void()> task) override;

    void controlChanged(platform::ui::WindowHandle window, const platform::ui::ControlState& state,
                        platform::ui::ControlChanges changes) override;
    void placeWindow(platform::ui::WindowHandle window, const platform::ui::WindowPlacement& placement) override;
    void showWindow(platform::ui::WindowHandle window, bool shown) override;
    void centreWindow(platform::ui::WindowHandle window) override;
    void setIcon(platform::ui::WindowHandle window, int iconResource, bool large) override;
    void repaintNow(platform::ui::WindowHandle window) override;

    void setTimer(platform::ui::WindowHandle window, uint32_t timerId, uint32_t periodMs) override;
    void killTimer(platform::ui::WindowHandle window, uint32_t timerId) override;

    int messageBox(platform::ui::WindowHandle owner, const std::wstring& text, const std::wstring& title,
                   uint32_t type) override;
    std::optional<std::wstring> fileOpenDialog(platform::ui::WindowHandle owner,
                                               const platform::ui::FileOpenRequest& request) override;
    std::optional<size_t> choiceDialog(platform::ui::WindowHandle owner,
                                       const platform::ui::ChoiceRequest& request) override;

    // --- What the window thread shows now (window thread) ---
    // The dialog of a handle, or null.
    DialogWindow* dialog(platform::ui::WindowHandle window) const;
    // The most recently created dialog that is still there, or null.
    DialogWindow* newestDialog() const;
    // The box in front (the innermost open one), or null.
    MessageBoxWindow* frontBox() const;
    // The file-open dialog while it is open, or null.
    wxDialog* openFileDialog() const { return fileDialog_; }
    // The choice while it is open, or null.
    wxDialog* openChoiceDialog() const { return choiceDialog_; }
    // How many boxes are open now.
    size_t openBoxes() const { return boxes_.size(); }

private:
    class WakeTimer;

    // One queued item, posted as its own wake-up: served by whichever loop runs next.
    void serveOne();
    // The one toolkit timer is set for the dialogs' earliest timer.
    void rearmTimer();
    void serveTimers();
    // Puts a shown dialog on the screen as it stands now, before the code that changed it goes
    // on (it may block, as the first version read does); nothing of ours is served meanwhile.
    void paintShown(DialogWindow& dialog);
    // No loop runs yet (a dialog's initialisation): whatever changes is painted at once, so the
    // dialog is seen as it stands when the initialisation blocks. In a loop, the loop paints.
    void paintOutsideLoops(DialogWindow& dialog);
    int showBox(platform::ui::WindowHandle owner, const std::wstring& text, const std::wstring& title,
                uint32_t type);
    std::optional<std::wstring> showFileDialog(platform::ui::WindowHandle owner,
                                               const platform::ui::FileOpenRequest& request);
    std::optional<size_t> showChoice(platform::ui::WindowHandle owner, const platform::ui::ChoiceRequest& request);
    // A nested loop has returned: a dialog whose end waited for it may end now.
    void nestedLoopDone();
    void finishEnds();
    const wxIcon& programIcon(bool large);

    // First, so it goes last: threads waiting in it are let go before anything else is gone.
    platform::ui::WindowThreadCore core_;
    std::unique_ptr<WakeTimer> wakeTimer_;
    bool timerTickPosted_ = false;
    bool painting_ = false;   // paintShown runs: our wake-ups are held back
    int heldItems_ = 0;       // wake-ups of queued items that came meanwhile
    bool heldTimer_ = false;  // a timer tick that came meanwhile
    std::map<platform::ui::WindowHandle, DialogWindow*> dialogs_;
    // The loops the window thread is in, innermost last: a dialog's handle, or NoWindow for a
    // box or the file dialog.
    std::vector<platform::ui::WindowHandle> loops_;
    std::vector<MessageBoxWindow*> boxes_;
    wxDialog* fileDialog_ = nullptr;
    wxDialog* choiceDialog_ = nullptr;
    std::unique_ptr<wxIcon> largeIcon_;
    std::unique_ptr<wxIcon> smallIcon_;
};

}  // namespace platform::wx
