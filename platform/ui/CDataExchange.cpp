// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/CDataExchange.h"

#include "platform/ui/CComboBox.h"

int CDataExchange::indexOf(int controlId) {
    int index = controls_.indexOf(controlId);
    // Sticky for the whole run: the missing control is skipped, the remaining fields are still
    // exchanged, and failed() reports it afterwards.
    if (index < 0) failed_ = true;
    return index;
}

void CDataExchange::Text(int controlId, std::wstring& field) {
    int index = indexOf(controlId);
    if (index < 0) return;
    if (saveAndValidate_) {
        field = controls_.state(index).text;
    } else {
        controls_.change(index, [&](platform::ui::ControlState& s) { s.text = field; });
    }
}

void CDataExchange::ComboText(int controlId, std::wstring& field) {
    int index = indexOf(controlId);
    if (index < 0) return;
    if (saveAndValidate_) {
        field = controls_.state(index).text;
        return;
    }
    controls_.change(index, [&](platform::ui::ControlState& s) {
        int match = CComboBox::findExact(s.items, field);
        // -1 when no item matches, which clears any earlier selection.
        s.selected = match;
        // A match shows the item's own spelling, so a field "com1" against an item "COM1" displays
        // "COM1".
        s.text = match >= 0 ? s.items[match] : field;
    });
}

void CDataExchange::Control(int controlId, CWnd& control) {
    int index = indexOf(controlId);
    if (index < 0) return;
    control.Attach(&controls_, index);
}
