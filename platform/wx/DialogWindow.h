// SPDX-License-Identifier: GPL-2.0-or-later
// The window of one dialog: built from its template, showing the changes the dialog layer hands
// over, and reporting the user's actions and timer ticks to the dialog layer. The controls'
// states are the dialog layer's (DialogControls); the window reads them there.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/dialog.h>
#include <wx/icon.h>

#include "platform/ui/ControlState.h"
#include "platform/ui/DialogControls.h"
#include "platform/ui/DialogEvents.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/FrontEnd.h"
#include "platform/wx/DialogUnitScale.h"

namespace platform::wx {

class DialogWindow : public wxDialog {
public:
    // controls outlives the window or its detach, whichever comes first.
    DialogWindow(platform::ui::WindowHandle handle, const platform::ui::DialogControls& controls,
                 platform::ui::DialogEvents& events);
    ~DialogWindow() override;

    platform::ui::WindowHandle handle() const { return handle_; }
    const platform::ui::DialogTemplate& dialogTemplate() const { return template_; }

    // Delivers no event and reads no state from now on; the window is about to go.
    void detach();

    // Shows a control's new state; changes says which parts differ from what the window shows.
    void mirror(const platform::ui::ControlState& state, platform::ui::ControlChanges changes);
    void place(const platform::ui::WindowPlacement& placement);
    void showWindow(bool shown);
    void centre();
    void setIcon(const wxIcon& icon, bool large);
    void repaintNow();
    // Waits (up to limitMs) until the server has the window mapped and the toolkit has painted
    // it, taking only the toolkit's drawing events meanwhile: the user's input waits.
    void paintShown(int limitMs);

    // The end of the modal run, asked for by the dialog layer and carried out by the front end
    // once this dialog's loop is the innermost one.
    void requestEnd(int result);
    bool endRequested() const { return endRequested_; }
    int endResult() const { return endResult_; }
    // Runs the modal loop (unless already ended) and returns the result.
    int runModal();
    // Ends the running modal loop with the requested result.
    void finishModal();

    // The control with this id, or null.
    wxWindow* controlWindow(int controlId) const;
    // The controls in template order (several may share an id, as static texts do).
    const std::vector<wxWindow*>& controlWindows() const { return controls_; }
    // The program icon set for the caption (large) or the task list (small), if any.
    const wxIcon& icon(bool large) const { return large ? largeIcon_ : smallIcon_; }

    // The font of a template's dialog: the device's "System" face has no host counterpart, so
    // a sans face of the template's size in device pixels (1.5 px per point) stands in.
    static wxFont fontFor(const platform::ui::DialogTemplate& dialogTemplate);

private:
    void createControl(const platform::ui::ControlTemplate& control, const platform::ui::ControlState& state);
    void layout();
    // Lays the controls over a client area of this size.
    void layoutFor(wxSize client);
    int indexOf(const wxObject* window) const;
    int defaultButtonIndex() const;
    bool usable(int index) const;

    void onButton(wxCommandEvent& event);
    void onText(wxCommandEvent& event);
    void onComboPick(wxCommandEvent& event);
    void onKey(wxKeyEvent& event);
    void onClose(wxCloseEvent& event);
    void onContextMenu(wxContextMenuEvent& event);
    // The focus leaves a control that can no longer take it, for the next one that can.
    void moveFocusFrom(int index);

    platform::ui::WindowHandle handle_;
    platform::ui::DialogTemplate template_;
    platform::ui::DialogEvents* events_;
    const platform::ui::DialogControls* model_;
    std::vector<wxWindow*> controls_;  // by template index
    wxIcon largeIcon_;
    wxIcon smallIcon_;
    bool mirroring_ = false;
    bool painted_ = false;
    bool endRequested_ = false;
    int endResult_ = 0;
};

}  // namespace platform::wx
