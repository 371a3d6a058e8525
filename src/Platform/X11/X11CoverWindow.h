#pragma once

#include <xcb/xcb.h>

#include <QColor>
#include <QRect>

namespace lumenvale {

// A plain window of one colour over an area of the root, above everything: the X server fills it, so it
// costs no memory of ours and shows at once. Made on Qt's connection, it is one of our windows, but Qt knows
// nothing of it. Destroying the object destroys the window.
class X11CoverWindow {
public:
    // An opaque window shows the colour's red, green and blue; one with an alpha channel (where the server
    // offers one) shows a translucent colour as a compositor expects, but the first such windows of a
    // process cost the server tens of milliseconds to map.
    enum class Alpha { none, channel };

    // `area` in the root window's pixels.
    X11CoverWindow(const QRect& area, const QColor& color, Alpha alpha = Alpha::none);
    ~X11CoverWindow();
    X11CoverWindow(const X11CoverWindow&) = delete;
    X11CoverWindow& operator=(const X11CoverWindow&) = delete;

    xcb_window_t window() const { return window_; }
    QRect area() const { return area_; }
    // Maps it and raises it to the top.
    void show();
    // Filled with `color` from now on; its alpha counts only on a window that has an alpha channel.
    void setColor(const QColor& color);
    // Named as our own windows are, with the title and the process that owns it.
    void setTitle(const char* title);

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_colormap_t colormap_ = XCB_NONE;
    int depth_ = 24;
    QRect area_;
};

}  // namespace lumenvale
