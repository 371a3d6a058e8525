/*
 * Turns a QColor into the pixel value for a window of a given depth, and sets it as a window's
 * background on Qt's connection.
 */
#include "Platform/X11/WindowBackground.h"

#include <cstdlib>

#include "Platform/X11/X11Connection.h"

namespace lumenvale {

std::uint32_t backgroundPixel(const QColor& color, int depth) {
    const QColor rgb = color.toRgb();
    if (depth != 32) {
        // Below 32 bits the alpha is dropped and the color is packed as 0xRRGGBB; for example,
        // (255, 128, 0) gives 0xFF8000.
        return (static_cast<std::uint32_t>(rgb.red()) << 16) |
               (static_cast<std::uint32_t>(rgb.green()) << 8) | static_cast<std::uint32_t>(rgb.blue());
    }
    const double alpha = rgb.alphaF();
    // At 32 bits each channel is multiplied by alpha. For example, red (255, 0, 0) at alpha 128
    // gives 255 × 0.502 ≈ 128, so the pixel is 0x80800000.
    return (static_cast<std::uint32_t>(rgb.alpha()) << 24) |
           (static_cast<std::uint32_t>(qRound(rgb.red() * alpha)) << 16) |
           (static_cast<std::uint32_t>(qRound(rgb.green() * alpha)) << 8) |
           static_cast<std::uint32_t>(qRound(rgb.blue() * alpha));
}

void setWindowBackground(xcb_window_t window, const QColor& color) {
    xcb_connection_t* connection = qtXcbConnection();
    if (!connection || window == XCB_WINDOW_NONE) {
        return;
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    // If the geometry query fails, depth 24 is assumed, which gives the opaque packing.
    const int depth = geometry ? geometry->depth : 24;
    std::free(geometry);
    const std::uint32_t pixel = backgroundPixel(color, depth);
    xcb_change_window_attributes(connection, window, XCB_CW_BACK_PIXEL, &pixel);
}

}  // namespace lumenvale
