// SPDX-License-Identifier: GPL-2.0-or-later
#include "installer/InstallerTemplate.h"

#include "installer/Resource.h"

using namespace platform::ui;

namespace {

// The rect is in dialog units; CInstallerDlg::OnDialogInit moves and resizes the window
// afterwards, so the 130 by 90 here is not the size the dialog ends up with.
DialogTemplate build() {
    using namespace ControlStyle;
    DialogTemplate t;
    t.id = IDD_INSTALLER_DIALOG;
    t.caption = L"Quarlen";
    t.rect = {0, 0, 130, 90};
    t.fontName = L"System";
    t.fontPoints = 8;
    t.styles = DialogStyle::Popup | DialogStyle::Visible | DialogStyle::Caption | DialogStyle::SystemMenu |
               DialogStyle::ModalFrame;
    t.exStyles = DialogExStyle::CaptionOkButton | DialogExStyle::AppWindow;
    // {id, kind, text, rect, styles, visible, enabled}; OK is a plain button, not the default.
    t.controls = {
        {NoControlId, ControlKind::Static, L"Going to update GPS FW ...", {7, 12, 112, 17}, 0, true, true},
        {IDC_INSTALL, ControlKind::PushButton, L"OK", {6, 60, 50, 14}, TabStop, true, true},
        {IDC_EXIT, ControlKind::PushButton, L"Exit", {63, 60, 50, 14}, TabStop, true, true},
        {IDC_STATUS, ControlKind::Static, L"", {7, 36, 99, 8}, 0, true, true},
    };
    return t;
}

}  // namespace

const DialogTemplate& InstallerDialogTemplate() {
    // A function-local static is built on the first call only, with thread-safe initialization,
    // and every later call returns the same object, so the reference handed to CDialog stays valid
    // for the whole run.
    static const DialogTemplate dialogTemplate = build();
    return dialogTemplate;
}
