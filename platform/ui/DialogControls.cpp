// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/DialogControls.h"

#include "platform/ui/FrontEnd.h"

namespace platform::ui {

DialogControls::DialogControls(const DialogTemplate& dialogTemplate) : template_(dialogTemplate) {
    // One state per template control, in template order, so a state's index is its template
    // position. Items and progress values start at ControlState's defaults.
    for (size_t i = 0; i < template_.controls.size(); ++i) {
        const auto& control = template_.controls[i];
        ControlState state;
        state.index = static_cast<int>(i);
        state.id = control.id;
        state.kind = control.kind;
        state.text = control.text;
        state.visible = control.visible;
        state.enabled = control.enabled;
        controls_.push_back(state);
    }
}

void DialogControls::change(int index, const std::function<void(ControlState&)>& change) {
    // index must be a position within controls_.
    ControlState& state = controls_[index];
    const ControlState before = state;
    change(state);
    // Example: setting a text equal to the current one yields 0, and the front end hears nothing.
    const ControlChanges changes = changesBetween(before, state);
    // Without a window the state is still updated, ready for when the window is created.
    if (changes == 0 || handle() == NoWindow) return;
    frontEnd().controlChanged(handle(), state, changes);
}

void DialogControls::takeEdit(int index, const std::wstring& text, int selected) {
    // An out-of-range index from the front end is ignored.
    if (index < 0 || index >= static_cast<int>(controls_.size())) return;
    ControlState& state = controls_[index];
    state.text = text;
    if (state.kind == ControlKind::ComboBox) {
        // With two items, selected 3 becomes -1, as for typed text.
        state.selected = (selected >= 0 && selected < static_cast<int>(state.items.size())) ? selected : -1;
    }
}

void onWindowThread(const std::function<void()>& work) {
    if (!hasFrontEnd() || frontEnd().isWindowThread()) {
        work();
    } else {
        frontEnd().runOnWindowThread(work);
    }
}

}  // namespace platform::ui
