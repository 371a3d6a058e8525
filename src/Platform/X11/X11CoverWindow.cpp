#include "Platform/X11/X11CoverWindow.h"

#include "Platform/X11/X11Connection.h"

namespace lumenvale {

X11CoverWindow::X11CoverWindow(const QRect& area, const QColor& color)
    : connection_(qtXcbConnection()), area_(area) {
    const xcb_window_t root = rootWindowOf(connection_);
    if (root == XCB_WINDOW_NONE || area.isEmpty()) {
        return;
    }
    const QColor rgb = color.toRgb();
    window_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {
        (static_cast<std::uint32_t>(rgb.red()) << 16) | (static_cast<std::uint32_t>(rgb.green()) << 8) |
            static_cast<std::uint32_t>(rgb.blue()),
        1,  // override-redirect: no window manager decides where it goes
    };
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
}

X11CoverWindow::~X11CoverWindow() {
    if (window_ == XCB_WINDOW_NONE) {
        return;
    }
    // Another program may have destroyed it already: the error is ours to drop, not Qt's to report.
    xcb_discard_reply(connection_, xcb_destroy_window_checked(connection_, window_).sequence);
    xcb_flush(connection_);
}

void X11CoverWindow::show() {
    if (window_ == XCB_WINDOW_NONE) {
        return;
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_map_window(connection_, window_);
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection_);
}

}  // namespace lumenvale
