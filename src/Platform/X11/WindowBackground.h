#pragma once

#include <xcb/xcb.h>

#include <QColor>

#include <cstdint>

namespace lumenvale {

// The pixel of `color` in a window of `depth` bits: premultiplied with its alpha at 32, opaque below.
std::uint32_t backgroundPixel(const QColor& color, int depth);

// Makes the X server fill `window` with `color` wherever nothing was drawn yet: from the moment it is
// mapped, before the application's first paint, and in areas exposed later. On a window with an alpha
// channel the pixel is premultiplied, as a compositor expects. Nothing happens without an X connection.
void setWindowBackground(xcb_window_t window, const QColor& color);

}  // namespace lumenvale
