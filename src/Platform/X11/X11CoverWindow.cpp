/*
 * Makes a bare override-redirect window on Qt's connection, covering a given area of the root and
 * filled by the server with a background color. It uses a 32-bit TrueColor visual with its own
 * colormap when alpha is asked for and offered, and the root's depth and visual otherwise. show()
 * maps and raises the window, setColor() changes and repaints its background, and setTitle() sets
 * WM_NAME and _NET_WM_PID. Each method returns early while window_ is XCB_WINDOW_NONE, as it is
 * when there is no connection, no root or an empty area.
 */
#include "Platform/X11/X11CoverWindow.h"

#include <unistd.h>

#include <cstring>

#include "Platform/X11/WindowBackground.h"
#include "Platform/X11/X11Connection.h"

namespace lumenvale {
namespace {

// The first screen's 32-bit TrueColor visual, if the server offers one.
xcb_visualid_t argbVisual(xcb_connection_t* connection) {
    // Only the first screen is searched: the first TrueColor visual among its depth-32 entries is
    // returned.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screens.rem == 0) {
        return XCB_NONE;
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32) {
            continue;
        }
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                return visuals.data->visual_id;
            }
        }
    }
    return XCB_NONE;
}

}  // namespace

X11CoverWindow::X11CoverWindow(const QRect& area, const QColor& color, Alpha alpha)
    : connection_(qtXcbConnection()), area_(area) {
    const xcb_window_t root = rootWindowOf(connection_);
    // No window or colormap is created in this case.
    if (root == XCB_WINDOW_NONE || area.isEmpty()) {
        return;
    }
    window_ = xcb_generate_id(connection_);
    const xcb_visualid_t argb = alpha == Alpha::channel ? argbVisual(connection_) : XCB_NONE;
    if (argb != XCB_NONE) {
        depth_ = 32;
        colormap_ = xcb_generate_id(connection_);
        // A visual other than the root's needs a colormap made for that visual.
        xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap_, root, argb);
        // A window of another depth than its parent's needs its own border pixel and colormap.
        const std::uint32_t values[] = {backgroundPixel(color, depth_), 0, 1, colormap_};
        // The area is cast to the protocol's types: 16-bit signed position and 16-bit unsigned
        // size.
        xcb_create_window(
            connection_, 32, window_, root, static_cast<std::int16_t>(area.x()),
            static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
            static_cast<std::uint16_t>(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, argb,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        return;
    }
    const std::uint32_t values[] = {
        backgroundPixel(color, depth_),
        1,  // override-redirect: no window manager decides where it goes
    };
    // The depth and visual are copied from the root, so only the background and override-redirect
    // are set.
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
    if (colormap_ != XCB_NONE) {
        // The colormap is freed after the window that used it has been destroyed.
        xcb_free_colormap(connection_, colormap_);
    }
    xcb_flush(connection_);
}

void X11CoverWindow::show() {
    if (window_ == XCB_WINDOW_NONE) {
        return;
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    // Mapped, then raised to the top of the root's children; the flush sends both requests at
    // once.
    xcb_map_window(connection_, window_);
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection_);
}

void X11CoverWindow::setColor(const QColor& color) {
    if (window_ == XCB_WINDOW_NONE) {
        return;
    }
    const std::uint32_t pixel = backgroundPixel(color, depth_);
    xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &pixel);
    // Changing the attribute does not repaint what is already shown. Clearing with width and
    // height 0 refills the whole window with the new pixel.
    xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
    xcb_flush(connection_);
}

void X11CoverWindow::setTitle(const char* title) {
    if (window_ == XCB_WINDOW_NONE) {
        return;
    }
    // strlen requires a NUL-terminated title, which is written as 8-bit STRING. Nothing is flushed
    // here, so it leaves with the connection's next flush.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(title)), title);
    // The static means the atom is interned once per process, on the first call, with a blocking
    // round trip. If that fails, XCB_ATOM_NONE stays and the pid is never set.
    static const xcb_atom_t netWmPid = internAtom(connection_, "_NET_WM_PID");
    if (netWmPid != XCB_ATOM_NONE) {
        // The process id is written as a single 32-bit CARDINAL.
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, netWmPid, XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
    }
}

}  // namespace lumenvale
