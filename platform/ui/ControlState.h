// SPDX-License-Identifier: GPL-2.0-or-later
// The current state of one control of a dialog, as the dialog layer keeps it and a front end
// shows it. The dialog layer owns this state; a front end only mirrors it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"

namespace platform::ui {

struct ControlState {
    int index = 0;                 // position in the template (labels share NoControlId)
    int id = NoControlId;
    ControlKind kind = ControlKind::Static;
    std::wstring text;             // window text; for a combo box: the text of its edit field
    bool visible = true;
    bool enabled = true;
    // Combo box.
    std::vector<std::wstring> items;
    int selected = -1;             // index into items, -1 = none
    // Progress bar.
    int lower = 0;
    int upper = 100;
    int position = 0;
    int step = 10;

    bool operator==(const ControlState&) const = default;
};

// The parts of a control's state that one change altered, as bits; 0: nothing.
using ControlChanges = uint32_t;
namespace ControlChange {
constexpr ControlChanges Text = 1u << 0;
constexpr ControlChanges Visible = 1u << 1;
constexpr ControlChanges Enabled = 1u << 2;
constexpr ControlChanges Items = 1u << 3;      // a combo box's list
constexpr ControlChanges Selected = 1u << 4;   // a combo box's selected item
constexpr ControlChanges Range = 1u << 5;      // a progress bar's lower, upper or step
constexpr ControlChanges Position = 1u << 6;   // a progress bar's position
}  // namespace ControlChange

// The parts in which after differs from before (index, id and kind never change).
inline ControlChanges changesBetween(const ControlState& before, const ControlState& after) {
    ControlChanges changes = 0;
    if (after.text != before.text) changes |= ControlChange::Text;
    if (after.visible != before.visible) changes |= ControlChange::Visible;
    if (after.enabled != before.enabled) changes |= ControlChange::Enabled;
    if (after.items != before.items) changes |= ControlChange::Items;
    if (after.selected != before.selected) changes |= ControlChange::Selected;
    if (after.lower != before.lower || after.upper != before.upper || after.step != before.step) {
        changes |= ControlChange::Range;
    }
    if (after.position != before.position) changes |= ControlChange::Position;
    return changes;
}

}  // namespace platform::ui
