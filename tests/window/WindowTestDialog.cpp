// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/window/WindowTestDialog.h"

#include "platform/Text.h"
#include "platform/ui/DialogControls.h"

namespace window_tests {

using namespace platform::ui;

const DialogTemplate& testTemplate() {
    // The template is built once by the lambda on the first call. Every later call returns that
    // same object.
    static const DialogTemplate dialogTemplate = [] {
        DialogTemplate t;
        t.id = 500;
        t.caption = L"Front end test";
        t.rect = {0, 0, 150, 80};
        t.fontName = L"System";
        t.fontPoints = 8;
        t.styles = DialogStyle::Popup | DialogStyle::Caption | DialogStyle::SystemMenu | DialogStyle::ModalFrame;
        t.exStyles = DialogExStyle::AppWindow | DialogExStyle::CaptionOkButton;
        using namespace ControlStyle;
        // Each row gives id, kind, text, rect, style flags and two flags. The two flags match the
        // header's notes: Other has true, false and is disabled, and Combo has false, false and is
        // hidden and disabled.
        t.controls = {
            {NoControlId, ControlKind::Static, L"Status:", {4, 4, 30, 9}, 0, true, true},
            {TestIds::Status, ControlKind::Static, L"Idle", {36, 4, 110, 9}, 0, true, true},
            {TestIds::Edit, ControlKind::Edit, L"", {4, 16, 80, 12}, TabStop | Border | AutoHScroll, true, true},
            {TestIds::Go, ControlKind::PushButton, L"Go", {96, 60, 50, 14}, TabStop | DefaultButton, true, true},
            {TestIds::Other, ControlKind::PushButton, L"Other", {40, 60, 50, 14}, TabStop, true, false},
            {TestIds::Progress, ControlKind::ProgressBar, L"Progress1", {4, 34, 142, 10}, Border, true, true},
            {TestIds::Combo, ControlKind::ComboBox, L"", {90, 16, 56, 40}, TabStop | DropDown | Sorted | VScroll,
             false, false},
        };
        return t;
    }();
    return dialogTemplate;
}

platform::ui::PressOutcome RecordingEvents::buttonPressed(int controlId) {
    log.push_back("button " + std::to_string(controlId));
    // Each press is logged and reported as Taken.
    return platform::ui::PressOutcome::Taken;
}
void RecordingEvents::okCommand() { log.push_back("ok"); }
void RecordingEvents::cancelCommand() { log.push_back("cancel"); }
void RecordingEvents::closeRequest() { log.push_back("close"); }

// Ticks are counted per timer id and kept out of the log. The optional onTimer callback runs after
// the count is updated.
void RecordingEvents::timerFired(uint32_t timerId) {
    ++ticks[timerId];
    if (onTimer) onTimer(timerId);
}

void RecordingEvents::textEdited(int controlIndex, const std::wstring& text, int selected) {
    // The model takes the edit first when set. The log line then reads "edit", the index, the
    // UTF-8 text and the selection, as in "edit 2 ab -1".
    if (model != nullptr) model->takeEdit(controlIndex, text, selected);
    log.push_back("edit " + std::to_string(controlIndex) + " " + platform::toUtf8(text) + " " + std::to_string(selected));
}

}  // namespace window_tests
