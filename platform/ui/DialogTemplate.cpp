// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/DialogTemplate.h"

namespace platform::ui {

int DialogTemplate::indexOf(int controlId) const {
    // Linear scan. Labels all carry NoControlId, so indexOf(-1) finds the first label.
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].id == controlId) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace platform::ui
