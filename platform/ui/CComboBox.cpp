// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/CComboBox.h"

#include <algorithm>
#include <cwctype>


using platform::ui::ControlState;

namespace {

int compareIgnoringCase(const std::wstring& a, const std::wstring& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        wint_t x = std::towlower(static_cast<wint_t>(a[i]));
        wint_t y = std::towlower(static_cast<wint_t>(b[i]));
        // Compares one lower-cased character at a time; the first difference decides.
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // With equal prefixes the shorter text sorts first, so "ab" comes before "AbC".
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int CComboBox::findExact(const std::vector<std::wstring>& items, const std::wstring& text) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (compareIgnoringCase(items[i], text) == 0) return static_cast<int>(i);
    }
    return -1;
}

int CComboBox::AddString(const std::wstring& text) {
    // -1 when this object is not bound to a control of a dialog.
    if (!isControl()) return -1;
    bool sorted = (controls_->dialogTemplate().controls[index_].styles & platform::ui::ControlStyle::Sorted) != 0;
    int added = -1;
    changeControl([&](ControlState& s) {
        auto at = s.items.end();
        if (sorted) {
            // After equal items, so items added in order keep that order.
            at = std::upper_bound(s.items.begin(), s.items.end(), text, [](const std::wstring& a, const std::wstring& b) {
                return compareIgnoringCase(a, b) < 0;
            });
        }
        added = static_cast<int>(at - s.items.begin());
        s.items.insert(at, text);
        // Keeps the selection on the same item when the insertion lands at or before it; no
        // selection (-1) is left as it is.
        if (s.selected >= added) ++s.selected;
    });
    return added;
}
