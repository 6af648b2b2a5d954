// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wx/DialogUnitScale.h"

#include <cmath>

namespace platform::wx {

namespace {

// Rounds to the nearest pixel, with halves away from zero. For example, 10 units at 1.68 gives
// 16.8, which becomes 17.
int edge(int units, double scale) { return static_cast<int>(std::lround(units * scale)); }

}  // namespace

DialogUnitScale::DialogUnitScale(double pixelsPerUnitX, double pixelsPerUnitY)
    : x_(pixelsPerUnitX), y_(pixelsPerUnitY) {}

DialogUnitScale DialogUnitScale::base() { return DialogUnitScale(BaseX, BaseY); }

DialogUnitScale DialogUnitScale::fitting(const platform::ui::DialogRect& templateRect, int clientWidth,
                                         int clientHeight) {
    // A template without a size (or a window not yet sized) keeps the base scale on that axis.
    double x = templateRect.width > 0 && clientWidth > 0 ? double(clientWidth) / templateRect.width : BaseX;
    // Each axis is fitted on its own, so the aspect ratio is not kept. For example, a template 100
    // units wide in a 250-pixel client gives 2.5 pixels per unit.
    double y = templateRect.height > 0 && clientHeight > 0 ? double(clientHeight) / templateRect.height : BaseY;
    return DialogUnitScale(x, y);
}

PixelRect DialogUnitScale::toPixels(const platform::ui::DialogRect& rect) const {
    PixelRect pixels;
    pixels.x = edge(rect.x, x_);
    pixels.y = edge(rect.y, y_);
    // Width is the rounded right edge minus the rounded left edge. For example, x 10 and width 20
    // at 1.68 give 50 - 17 = 33, and a control that starts at 30 units also begins at pixel 50.
    pixels.width = edge(rect.x + rect.width, x_) - pixels.x;
    pixels.height = edge(rect.y + rect.height, y_) - pixels.y;
    return pixels;
}

PixelRect DialogUnitScale::clientOf(const platform::ui::DialogRect& templateRect) const {
    // Only the size is scaled; the template's own position does not move the client origin.
    return PixelRect{0, 0, edge(templateRect.width, x_), edge(templateRect.height, y_)};
}

}  // namespace platform::wx
