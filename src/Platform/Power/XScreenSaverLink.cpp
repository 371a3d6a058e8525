/*
 * Holds one lazily opened XCB connection behind a mutex and uses it for checked ScreenSaver
 * suspend and force-screen-saver reset requests. Each public call locks, then gets a live
 * connection through connectionLocked, which reopens it after an error. Failures map to negative
 * errno values: ENXIO without a reachable display, EOPNOTSUPP when the extension is missing
 * (suspend only), and EIO when the server rejects the request.
 */
#include "Platform/Power/XScreenSaverLink.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>

namespace lumenvale {

XScreenSaverLink& XScreenSaverLink::shared() {
    // Never destroyed: the keep-awake thread may still use it while the process exits.
    static auto* const link = new XScreenSaverLink();
    return *link;
}

XScreenSaverLink::~XScreenSaverLink() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

xcb_connection_t* XScreenSaverLink::connectionLocked() {
    // A connection in an error state is dropped and reopened below.
    if (connection_ != nullptr && xcb_connection_has_error(connection_) == 0) {
        return connection_;
    }
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY gives up early; xcb_connect with a null name reads DISPLAY itself.
    if (display == nullptr || *display == '\0') {
        return nullptr;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so it must still be disconnected.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    connection_ = connection;
    return connection_;
}

bool XScreenSaverLink::displayAvailable() {
    std::lock_guard lock(mutex_);
    return connectionLocked() != nullptr;
}

std::int32_t XScreenSaverLink::suspend(bool suspended) {
    std::lock_guard lock(mutex_);
    xcb_connection_t* connection = connectionLocked();
    if (connection == nullptr) {
        return -ENXIO;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (extension == nullptr || extension->present == 0) {
        return -EOPNOTSUPP;
    }
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_screensaver_suspend_checked(connection, suspended ? 1 : 0));
    if (error != nullptr) {
        std::free(error);
        return -EIO;
    }
    return 0;
}

std::int32_t XScreenSaverLink::reset() {
    std::lock_guard lock(mutex_);
    xcb_connection_t* connection = connectionLocked();
    if (connection == nullptr) {
        return -ENXIO;
    }
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_force_screen_saver_checked(connection, XCB_SCREEN_SAVER_RESET));
    if (error != nullptr) {
        std::free(error);
        return -EIO;
    }
    return 0;
}

}  // namespace lumenvale
