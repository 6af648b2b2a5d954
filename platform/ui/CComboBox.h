// SPDX-License-Identifier: GPL-2.0-or-later
// A combo box control: a list of texts, one of them selected, and an edit part.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CWnd.h"

class CComboBox : public CWnd {
public:
    // Adds an item, in sorted place when the control has the sorted style; returns its index.
    int AddString(const std::wstring& text);

    // Index of the first item equal to text, ignoring case, or -1.
    static int findExact(const std::vector<std::wstring>& items, const std::wstring& text);
};
