// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wx/DialogWindow.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace platform::wx {

using platform::ui::ControlKind;
using platform::ui::ControlState;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;

namespace {

enum ContextCommand { ContextOk = wxID_HIGHEST + 1, ContextCancel, ContextClose };

long windowStyle(const DialogTemplate& dialogTemplate) {
    // A modal frame: caption, and the system menu brings the close box. GTK never makes a window
    // without a resize border smaller than it was made, so the border is there and the size is
    // held by size hints instead (see place()): the user still cannot resize it.
    long style = wxCAPTION | wxDIALOG_NO_PARENT | wxRESIZE_BORDER;
    if (dialogTemplate.styles & platform::ui::DialogStyle::SystemMenu) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    return style;
}

void setGauge(wxGauge* gauge, const ControlState& state) {
    int range = std::max(1, state.upper - state.lower);
    gauge->SetRange(range);
    gauge->SetValue(std::clamp(state.position - state.lower, 0, range));
}

}  // namespace

wxFont DialogWindow::fontFor(const DialogTemplate& dialogTemplate) {
    int pixels = std::max(8, static_cast<int>(dialogTemplate.fontPoints * 3 / 2));
    return wxFont(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).FaceName("DejaVu Sans"));
}

DialogWindow::DialogWindow(platform::ui::WindowHandle handle, const platform::ui::DialogControls& controls,
                           platform::ui::DialogEvents& events)
    : wxDialog(nullptr, wxID_ANY, wxString(controls.dialogTemplate().caption), wxDefaultPosition, wxDefaultSize,
               windowStyle(controls.dialogTemplate())),
      handle_(handle),
      template_(controls.dialogTemplate()),
      events_(&events),
      model_(&controls) {
    SetFont(fontFor(template_));
    PixelRect client = DialogUnitScale::base().clientOf(template_.rect);
    SetClientSize(client.width, client.height);
    SetSizeHints(GetSize(), GetSize());  // a fixed size, as a modal frame has
    if (template_.rect.x != 0 || template_.rect.y != 0) {
        DialogUnitScale scale = DialogUnitScale::base();
        PixelRect at = scale.toPixels(template_.rect);
        Move(at.x, at.y);
    } else {
        CentreOnScreen();
    }
    for (size_t i = 0; i < template_.controls.size(); ++i) {
        createControl(template_.controls[i], controls.state(static_cast<int>(i)));
    }
    layout();

    Bind(wxEVT_BUTTON, &DialogWindow::onButton, this);
    Bind(wxEVT_TEXT, &DialogWindow::onText, this);
    Bind(wxEVT_COMBOBOX, &DialogWindow::onComboPick, this);
    Bind(wxEVT_CHAR_HOOK, &DialogWindow::onKey, this);
    Bind(wxEVT_CLOSE_WINDOW, &DialogWindow::onClose, this);
    Bind(wxEVT_CONTEXT_MENU, &DialogWindow::onContextMenu, this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        painted_ = true;
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        layout();
        event.Skip();
    });
    // wxDialog would answer Escape and the close box itself by ending the modal loop; here
    // both go to the dialog layer instead.
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);

    if (template_.styles & platform::ui::DialogStyle::Visible) Show();
}

DialogWindow::~DialogWindow() { detach(); }

void DialogWindow::createControl(const ControlTemplate& control, const ControlState& state) {
    using namespace platform::ui::ControlStyle;
    wxWindow* window = nullptr;
    const wxString text(state.text);
    switch (control.kind) {
    case ControlKind::PushButton: {
        auto* button = new wxButton(this, wxID_ANY, wxEmptyString);
        // The text as the dialog holds it: "&" is a character here, not a mnemonic mark.
        button->SetLabelText(text);
        if (control.styles & DefaultButton) button->SetDefault();
        window = button;
        break;
    }
    case ControlKind::Edit: {
        long style = (control.styles & Border) ? wxBORDER_DEFAULT : wxBORDER_NONE;
        auto* edit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
        edit->ChangeValue(text);
        window = edit;
        break;
    }
    case ControlKind::Static:
        // The template's rectangle is the label's: it neither grows nor shrinks with its text.
        window = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
        static_cast<wxControl*>(window)->SetLabelText(text);
        break;
    case ControlKind::ProgressBar: {
        auto* gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
        setGauge(gauge, state);
        window = gauge;
        break;
    }
    case ControlKind::ComboBox: {
        // Not wxCB_SORT: the dialog layer keeps the items in their sorted order, and the list
        // must keep the layer's indices.
        wxArrayString items;
        for (const auto& item : state.items) items.Add(wxString(item));
        auto* combo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, items,
                                     wxCB_DROPDOWN);
        if (state.selected >= 0 && state.selected < static_cast<int>(state.items.size())) {
            combo->SetSelection(state.selected);
        }
        combo->ChangeValue(text);
        window = combo;
        break;
    }
    }
    window->Show(state.visible);
    window->Enable(state.enabled);
    controls_.push_back(window);
}

void DialogWindow::layout() { layoutFor(GetClientSize()); }

void DialogWindow::layoutFor(wxSize client) {
    DialogUnitScale scale = DialogUnitScale::fitting(template_.rect, client.x, client.y);
    for (size_t i = 0; i < controls_.size(); ++i) {
        PixelRect at = scale.toPixels(template_.controls[i].rect);
        wxWindow* window = controls_[i];
        // A combo box's template height includes its dropped-down list; the closed box is as
        // tall as the toolkit draws it, never taller than the template allows.
        if (template_.controls[i].kind == ControlKind::ComboBox) {
            at.height = std::min(at.height, window->GetBestSize().y);
        }
        window->SetSize(at.x, at.y, at.width, at.height);
    }
}

void DialogWindow::detach() {
    events_ = nullptr;
    model_ = nullptr;
}

void DialogWindow::mirror(const ControlState& state, platform::ui::ControlChanges changes) {
    using namespace platform::ui::ControlChange;
    if (state.index < 0 || state.index >= static_cast<int>(controls_.size())) return;
    wxWindow* window = controls_[state.index];
    // Changes made here are the dialog layer's own: they are not reported back as edits.
    mirroring_ = true;
    const wxString text(state.text);
    switch (state.kind) {
    case ControlKind::Edit:
        static_cast<wxTextCtrl*>(window)->ChangeValue(text);
        break;
    case ControlKind::ProgressBar:
        setGauge(static_cast<wxGauge*>(window), state);
        break;
    case ControlKind::ComboBox: {
        auto* combo = static_cast<wxComboBox*>(window);
        if (changes & Items) {
            wxArrayString items;
            for (const auto& item : state.items) items.Add(wxString(item));
            combo->Set(items);
        }
        if (state.selected >= 0 && state.selected < static_cast<int>(state.items.size())) {
            combo->SetSelection(state.selected);
        }
        combo->ChangeValue(text);
        break;
    }
    default: {
        auto* labelled = static_cast<wxControl*>(window);
        if (labelled->GetLabelText() != text) labelled->SetLabelText(text);
        break;
    }
    }
    bool hadFocus = FindFocus() == window;
    if (changes & Visible) window->Show(state.visible);
    if (changes & Enabled) window->Enable(state.enabled);
    mirroring_ = false;
    if (hadFocus && !(state.visible && state.enabled)) moveFocusFrom(state.index);
}

void DialogWindow::moveFocusFrom(int index) {
    // The next tab stop in template order that can take the focus, as Tab would pick it.
    int count = static_cast<int>(controls_.size());
    for (int step = 1; step < count; ++step) {
        int next = (index + step) % count;
        bool tabStop = (template_.controls[next].styles & platform::ui::ControlStyle::TabStop) != 0;
        if (tabStop && usable(next)) {
            controls_[next]->SetFocus();
            return;
        }
    }
    // None: the dialog's own client area takes the focus, so Escape and Ctrl+Enter still
    // reach the dialog (a top-level window with no focused child gets no keys in GTK).
    SetCanFocus(true);
    wxWindow::SetFocus();
}

void DialogWindow::place(const platform::ui::WindowPlacement& placement) {
    long style = GetWindowStyleFlag();
    long wanted = placement.topMost ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP);
    if (wanted != style) SetWindowStyleFlag(wanted);
    // The program's size wins over the template's, smaller or larger; then it is held again.
    SetSizeHints(wxSize(1, 1), wxDefaultSize);
    SetSize(placement.x, placement.y, placement.width, placement.height, wxSIZE_ALLOW_MINUS_ONE);
    SetSizeHints(GetSize(), GetSize());
    layout();
}

void DialogWindow::showWindow(bool shown) {
    if (shown) {
        Show(true);
        Raise();
    } else if (IsModal()) {
        // wxDialog::Show(false) would end the modal loop; hiding does not end a dialog.
        wxDialogBase::Show(false);
    } else {
        Show(false);
    }
}

void DialogWindow::centre() { CentreOnScreen(wxBOTH); }

void DialogWindow::setIcon(const wxIcon& icon, bool large) {
    (large ? largeIcon_ : smallIcon_) = icon;
    wxIconBundle bundle;
    if (largeIcon_.IsOk()) bundle.AddIcon(largeIcon_);
    if (smallIcon_.IsOk()) bundle.AddIcon(smallIcon_);
    SetIcons(bundle);
}

void DialogWindow::repaintNow() {
    for (wxWindow* control : controls_) control->Refresh();
    Refresh();
    Update();
}

void DialogWindow::paintShown(int limitMs) {
    painted_ = false;
    Refresh();
    // Outside any loop (a dialog's initialisation) a loop of our own is made active, so the
    // toolkit holds back the events that are not drawing ones.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    wxGUIEventLoop own;
    wxEventLoopBase* loop = active != nullptr ? active : &own;
    wxEventLoopActivator activate(loop);
    wxStopWatch waited;
    while (!painted_ && waited.Time() < limitMs) {
        loop->YieldFor(wxEVT_CATEGORY_UI);
        if (!painted_) wxMilliSleep(2);
    }
    Update();
}

void DialogWindow::requestEnd(int result) {
    endRequested_ = true;
    endResult_ = result;
}

int DialogWindow::runModal() {
    if (!endRequested_) ShowModal();
    return endResult_;
}

void DialogWindow::finishModal() {
    if (endRequested_ && IsModal()) EndModal(endResult_);
}

int DialogWindow::indexOf(const wxObject* window) const {
    for (size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i] == window) return static_cast<int>(i);
    }
    return -1;
}

int DialogWindow::defaultButtonIndex() const {
    for (size_t i = 0; i < template_.controls.size(); ++i) {
        const auto& control = template_.controls[i];
        if (control.kind == ControlKind::PushButton && (control.styles & platform::ui::ControlStyle::DefaultButton)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool DialogWindow::usable(int index) const {
    if (index < 0 || model_ == nullptr) return false;
    const ControlState& state = model_->state(index);
    return state.visible && state.enabled;
}

wxWindow* DialogWindow::controlWindow(int controlId) const {
    int index = template_.indexOf(controlId);
    return index >= 0 && index < static_cast<int>(controls_.size()) ? controls_[index] : nullptr;
}

void DialogWindow::onButton(wxCommandEvent& event) {
    int index = indexOf(event.GetEventObject());
    if (index < 0 || events_ == nullptr) return;
    // Reported as it came: whether a press of a hidden or disabled button counts is the dialog's call.
    if (template_.controls[index].kind != ControlKind::PushButton) return;
    events_->buttonPressed(template_.controls[index].id);
}

void DialogWindow::onText(wxCommandEvent& event) {
    int index = indexOf(event.GetEventObject());
    if (index < 0 || mirroring_ || events_ == nullptr || model_ == nullptr) return;
    auto* entry = dynamic_cast<wxTextEntry*>(controls_[index]);
    if (entry == nullptr) return;
    std::wstring text = entry->GetValue().ToStdWstring();
    // The dialog layer takes the edit into its state (a typed text selects no item).
    if (text == model_->state(index).text) return;
    events_->textEdited(index, text, -1);
}

void DialogWindow::onComboPick(wxCommandEvent& event) {
    int index = indexOf(event.GetEventObject());
    if (index < 0 || mirroring_ || events_ == nullptr || model_ == nullptr) return;
    int picked = static_cast<wxComboBox*>(controls_[index])->GetSelection();
    const std::vector<std::wstring>& items = model_->state(index).items;
    if (picked < 0 || picked >= static_cast<int>(items.size())) return;
    const std::wstring text = items[picked];  // a copy: the layer's state changes under the call
    events_->textEdited(index, text, picked);
}

void DialogWindow::onKey(wxKeyEvent& event) {
    if (events_ == nullptr) return event.Skip();
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
        events_->cancelCommand();
        return;
    }
    if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER) return event.Skip();
    // Ctrl+Enter is the caption's OK button: no window manager here draws one.
    if (event.ControlDown() && (template_.exStyles & platform::ui::DialogExStyle::CaptionOkButton)) {
        events_->okCommand();
        return;
    }
    // As in the device's dialogs: a focused push button takes Enter, then the default button
    // (nothing happens while it is hidden or disabled), and without one Enter is the OK command.
    int focused = indexOf(FindFocus());
    if (focused >= 0 && template_.controls[focused].kind == ControlKind::PushButton && usable(focused)) {
        events_->buttonPressed(template_.controls[focused].id);
        return;
    }
    int byDefault = defaultButtonIndex();
    if (byDefault >= 0) {
        if (usable(byDefault)) {
            events_->buttonPressed(template_.controls[byDefault].id);
        } else {
            wxBell();
        }
        return;
    }
    events_->okCommand();
}

void DialogWindow::onClose(wxCloseEvent& event) {
    // The window goes only when the dialog layer destroys it; the close box is a request.
    if (event.CanVeto()) event.Veto();
    if (events_ != nullptr) events_->closeRequest();
}

void DialogWindow::onContextMenu(wxContextMenuEvent&) {
    if (events_ == nullptr) return;
    wxMenu menu;
    if (template_.exStyles & platform::ui::DialogExStyle::CaptionOkButton) menu.Append(ContextOk, "OK\tCtrl+Enter");
    menu.Append(ContextCancel, "Cancel\tEsc");
    if (template_.styles & platform::ui::DialogStyle::SystemMenu) menu.Append(ContextClose, "Close");
    int chosen = GetPopupMenuSelectionFromUser(menu);
    // The menu is gone before the command runs, as after a click on the caption.
    if (chosen == ContextOk || chosen == ContextCancel || chosen == ContextClose) {
        CallAfter([this, chosen] {
            if (events_ == nullptr) return;
            if (chosen == ContextOk) events_->okCommand();
            if (chosen == ContextCancel) events_->cancelCommand();
            if (chosen == ContextClose) events_->closeRequest();
        });
    }
}

}  // namespace platform::wx
