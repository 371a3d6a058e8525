/*
 * Decides whether global X grabs can protect the session. It gathers facts from the environment,
 * Qt's platform name and the X server behind Qt's connection, and refuses on any sign of Wayland.
 * The answer is kept once an application object exists.
 */
#include "Platform/X11/X11Session.h"

#include <QGuiApplication>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "Platform/X11/X11Connection.h"

namespace lumenvale {

// Any single sign refuses: a Wayland session type or display, a platform other than xcb, no
// connection, the XWAYLAND extension, or a vendor string containing XWayland in any case.
bool canProtectSession(const X11SessionFacts& facts) {
    if (facts.sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
        !facts.waylandDisplay.isEmpty()) {
        return false;
    }
    if (facts.platformName != QLatin1String("xcb") || !facts.hasConnection) {
        return false;
    }
    if (facts.hasXWaylandExtension ||
        facts.serverVendor.contains(QLatin1String("XWayland"), Qt::CaseInsensitive)) {
        return false;
    }
    return true;
}

X11SessionFacts currentX11SessionFacts() {
    X11SessionFacts facts;
    facts.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    facts.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    facts.platformName = QGuiApplication::platformName();
    xcb_connection_t* connection = qtXcbConnection();
    facts.hasConnection = connection != nullptr;
    if (!connection) {
        return facts;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    facts.serverVendor = QString::fromLatin1(xcb_setup_vendor(setup), xcb_setup_vendor_length(setup));
    // sizeof counts the terminating NUL, which the request's name length must leave out.
    static constexpr char kXWayland[] = "XWAYLAND";
    const xcb_query_extension_cookie_t cookie =
        xcb_query_extension(connection, sizeof(kXWayland) - 1, kXWayland);
    // A failed query leaves hasXWaylandExtension false.
    if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr)) {
        facts.hasXWaylandExtension = reply->present != 0;
        std::free(reply);
    }
    return facts;
}

bool thisSessionCanBeProtected() {
    // -1 means undecided, 0 no, 1 yes. A call before qGuiApp exists is answered but not kept, so a
    // later call decides again.
    static std::atomic<int> decided{-1};
    if (const int known = decided.load(); known >= 0) {
        return known == 1;
    }
    const bool protectable = canProtectSession(currentX11SessionFacts());
    if (qGuiApp) {
        decided = protectable ? 1 : 0;
    }
    return protectable;
}

}  // namespace lumenvale
