// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/CDialog.h"

#include "platform/UserActions.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CDataExchange.h"
#include "platform/ui/CProgressCtrl.h"
#include "platform/ui/CWinApp.h"

using platform::ui::ControlKind;
using platform::ui::ControlState;
using platform::ui::frontEnd;
using platform::ui::onWindowThread;
using platform::ui::PressOutcome;

CDialog::CDialog(const platform::ui::DialogTemplate& dialogTemplate, CWnd* /*parent*/) : model_(dialogTemplate) {
    // The dialog's own window object works the model at index -1, outside the template's control
    // indices.
    Attach(&model_, -1);
}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
    auto& ui = frontEnd();
    // Reset on every call, so the same dialog object can be run again.
    ended_ = false;
    result_ = -1;
    model_.windowShown = (dialogTemplate().styles & platform::ui::DialogStyle::Visible) != 0;
    model_.setHandle(ui.createDialog(model_, *this));
    OnDialogInit();
    // A dialog ended during its initialisation never enters the loop.
    if (!ended_) {
        modalRunning_ = true;
        // A request to end that came during the initialisation is handed to the loop.
        CWinApp* app = CWinApp::current();
        // Only for the application's main window, and only while modalRunning_ is set, so the
        // posted request reaches a running loop.
        if (app != nullptr && app->mainWindow == this && app->TakeWaitingEndRequest()) PostEndRequest(ui);
        result_ = ui.runModal(model_.handle());
        modalRunning_ = false;
    }
    // Runs on both paths; the handle is cleared afterwards so a later EndDialog cannot reach a
    // destroyed window.
    ui.destroyDialog(model_.handle());
    model_.setHandle(platform::ui::NoWindow);
    model_.windowShown = false;
    return result_;
}

void CDialog::EndDialog(int result) {
    onWindowThread([&] {
        // The first call wins; later results are ignored.
        if (ended_) return;
        ended_ = true;
        result_ = result;
        // Before the loop starts the result is only recorded, and DoModal then skips the loop.
        if (modalRunning_) frontEnd().endModal(model_.handle(), result);
    });
}

bool CDialog::UpdateData(bool saveAndValidate) {
    bool done = true;
    onWindowThread([&] {
        CDataExchange dx(model_, saveAndValidate);
        DoDataExchange(dx);
        // false when any listed field named a control the template lacks.
        done = !dx.failed();
    });
    return done;
}

CWnd* CDialog::GetDlgItem(int controlId) {
    int index = model_.indexOf(controlId);
    if (index < 0) return nullptr;
    // The lock guards creation in items_, so two callers cannot both create the object for one
    // control.
    std::lock_guard lock(itemsMutex_);
    auto& item = items_[index];
    // Created once, by the control's kind, on first request; later calls return the same object.
    if (!item) {
        switch (dialogTemplate().controls[index].kind) {
        case ControlKind::ProgressBar: item = std::make_unique<CProgressCtrl>(); break;
        case ControlKind::ComboBox: item = std::make_unique<CComboBox>(); break;
        default: item = std::make_unique<CWnd>(); break;
        }
        item->Attach(&model_, index);
    }
    return item.get();
}

void CDialog::DoDataExchange(CDataExchange&) {}

bool CDialog::OnDialogInit() {
    for (const auto& item : dialogTemplate().initData) {
        // dynamic_cast gives null for a missing control or one that is not a combo box, and such
        // entries are skipped.
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(item.controlId))) combo->AddString(item.text);
    }
    // After the combo boxes are filled, so ComboText can find and select the item matching each
    // field.
    UpdateData(false);
    return true;
}

void CDialog::OnOkCommand() {
    // A field that does not take its control's value keeps the dialog open.
    if (!UpdateData(true)) return;
    EndDialog(IdOk);
}

void CDialog::OnCancelCommand() { EndDialog(IdCancel); }

void CDialog::OnCloseRequest() { OnCancelCommand(); }

void CDialog::OnEndRequest() { OnCloseRequest(); }

bool CDialog::OnStopRequest() { return true; }

bool CDialog::TakeEndRequest() {
    // A request before the loop starts or after the dialog ended is refused, so OnEndRequest is
    // never called twice for one run.
    if (!modalRunning_ || ended_) return false;
    OnEndRequest();
    return true;
}

void CDialog::OnButton(int controlId, std::function<void()> handler) {
    buttonHandlers_[controlId] = std::move(handler);
}

PressOutcome CDialog::buttonPressed(int controlId) {
    int index = model_.indexOf(controlId);
    if (index < 0) return PressOutcome::NoSuchButton;
    const ControlState& state = model_.state(index);
    // The user cannot press what is hidden or greyed, however the press was reported.
    if (state.kind != ControlKind::PushButton) return PressOutcome::NoSuchButton;
    if (!state.visible) return PressOutcome::Hidden;
    if (!state.enabled) return PressOutcome::Disabled;
    platform::noteUserAction();
    auto handler = buttonHandlers_.find(controlId);
    // A registered handler replaces the default OK and Cancel handling for its button.
    if (handler != buttonHandlers_.end()) {
        handler->second();
    } else if (controlId == IdOk) {
        OnOkCommand();
    } else if (controlId == IdCancel) {
        OnCancelCommand();
    }
    // A press on an enabled, visible push button counts as taken even when nothing handles it.
    return PressOutcome::Taken;
}

void CDialog::okCommand() { OnOkCommand(); }
void CDialog::cancelCommand() { OnCancelCommand(); }
void CDialog::closeRequest() { OnCloseRequest(); }
void CDialog::timerFired(uint32_t timerId) { OnTimerTick(timerId); }

void CDialog::textEdited(int controlIndex, const std::wstring& text, int selected) {
    model_.takeEdit(controlIndex, text, selected);
}
