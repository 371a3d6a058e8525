#pragma once

#include <QString>

namespace lumenvale {

// What decides whether global X11 grabs can protect this session. On Wayland, XWayland included, a grab
// only covers X clients, so the session cannot be protected there. Only facts no other client can change
// count: the session's variables are fixed for the process, the vendor and the extensions are the server's
// own. (Monitor names are not: any client can name a monitor.)
struct X11SessionFacts {
    QString sessionType;         // XDG_SESSION_TYPE
    QString waylandDisplay;      // WAYLAND_DISPLAY
    QString platformName;        // Qt's platform plugin
    bool hasConnection = false;  // an open connection to an X server
    bool hasXWaylandExtension = false;
    QString serverVendor;
};

bool canProtectSession(const X11SessionFacts& facts);

// The facts of the running application (environment, Qt's platform, the X server it talks to).
X11SessionFacts currentX11SessionFacts();

// Whether the running application's session can be protected: decided once, as soon as the application
// runs on a display, since nothing that decides it can change while the process lives.
bool thisSessionCanBeProtected();

}  // namespace lumenvale
