/*
 * Small helpers around Qt's xcb connection: finding that connection, its first root window,
 * interning atoms and moving the input focus.
 */
#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>

#include <cstdlib>

namespace lumenvale {

xcb_connection_t* qtXcbConnection() {
    // Null when the application is not a QGuiApplication, as with a bare QCoreApplication.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        return nullptr;
    }
    xcb_connection_t* connection = x11->connection();
    // A connection in an error state counts as none, so callers skip their requests.
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

xcb_window_t rootWindowOf(xcb_connection_t* connection) {
    if (!connection) {
        return XCB_WINDOW_NONE;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A setup with no screens answers XCB_WINDOW_NONE.
    return screens.rem > 0 ? screens.data->root : XCB_WINDOW_NONE;
}

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists) {
    if (!connection) {
        return XCB_ATOM_NONE;
    }
    // This blocks for a round trip. The name's length is cast to 16 bits, as the request carries
    // it.
    auto* reply = xcb_intern_atom_reply(connection,
                                        xcb_intern_atom(connection, onlyIfExists ? 1 : 0,
                                                        static_cast<std::uint16_t>(name.size()), name.data()),
                                        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

void takeInputFocus(xcb_window_t window) {
    xcb_connection_t* connection = qtXcbConnection();
    if (!connection || window == XCB_WINDOW_NONE) {
        return;
    }
    // The focus reverts to the window's parent if the window becomes unviewable. The flush sends
    // the request now rather than at Qt's next flush.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

}  // namespace lumenvale
