#pragma once

#include <QString>
#include <QStringList>

namespace lumenvale {

// What decides whether global X11 grabs can protect this session. On Wayland, XWayland included, a grab
// only covers X clients, so the session cannot be protected there.
struct X11SessionFacts {
    QString sessionType;         // XDG_SESSION_TYPE
    QString waylandDisplay;      // WAYLAND_DISPLAY
    QString platformName;        // Qt's platform plugin
    bool hasConnection = false;  // an open connection to an X server
    bool hasXWaylandExtension = false;
    QString serverVendor;
    QStringList outputNames;  // the screens' (RandR output or monitor) names
};

bool canProtectSession(const X11SessionFacts& facts);

// The facts of the running application (environment, Qt's platform, the X server it talks to).
X11SessionFacts currentX11SessionFacts();

}  // namespace lumenvale
