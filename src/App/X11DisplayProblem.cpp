/*
 * Checks, before Qt starts, whether an X11 display can be reached, and turns each way it cannot
 * into a plain message that names the DISPLAY value it tried.
 */
#include "App/X11DisplayProblem.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace lumenvale {

std::optional<std::string> x11DisplayProblem() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::string text =
            "Lumenvale needs an X11 display, and none was given: the DISPLAY variable is not set. Start "
            "Lumenvale from an X11 desktop session, not over SSH or from a text console.";
        // The Wayland hint is added only when WAYLAND_DISPLAY is set and not empty.
        if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
            text +=
                " This is a Wayland session without an X server (XWayland); log out and choose an X11 "
                "(Xorg) session.";
        }
        return text;
    }
    // xcb_connect returns a connection object even when it fails, so the error code is read from
    // it before it is closed; no connection outlives the check.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error == 0) {
        return std::nullopt;
    }
    std::string why;
    switch (error) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            why = "that is not the name of a display";
            break;
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            why = "that display has no such screen";
            break;
        // Any other code, such as a socket that could not connect, gets the general text about the
        // server and XAUTHORITY.
        default:
            why = "no X server answers there, or it refused this program (check DISPLAY and XAUTHORITY)";
            break;
    }
    return "Lumenvale needs an X11 display and cannot open the one the DISPLAY variable names, \"" +
           std::string(display) + "\": " + why + ".";
}

}  // namespace lumenvale
