// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/CProgressCtrl.h"

#include <algorithm>

using platform::ui::ControlState;

namespace {

int clampTo(const ControlState& s, int position) {
    // With an inverted range every position becomes lower.
    if (s.upper < s.lower) return s.lower;
    return std::clamp(position, s.lower, s.upper);
}

}  // namespace

void CProgressCtrl::SetRange(int lower, int upper) {
    changeControl([&](ControlState& s) {
        s.lower = lower;
        s.upper = upper;
        // A narrower range pulls the current position inside it.
        s.position = clampTo(s, s.position);
    });
}

int CProgressCtrl::SetPos(int position) {
    int previous = 0;
    changeControl([&](ControlState& s) {
        previous = s.position;
        s.position = clampTo(s, position);
    });
    return previous;
}

int CProgressCtrl::GetPos() const { return controlState().position; }

int CProgressCtrl::SetStep(int step) {
    int previous = 0;
    changeControl([&](ControlState& s) {
        previous = s.step;
        s.step = step;
    });
    return previous;
}

int CProgressCtrl::StepIt() {
    int previous = 0;
    changeControl([&](ControlState& s) {
        previous = s.position;
        int next = s.position + s.step;
        // Wraps to the start rather than stopping at the top: with range 0 to 100, step 10 and
        // position 95, next is 105, which becomes 0.
        if (next > s.upper) next = s.lower;
        // Still clamped, so a negative step cannot take the position below lower.
        s.position = clampTo(s, next);
    });
    return previous;
}
