/*
 * Calls the session screen saver's Inhibit and UnInhibit methods over D-Bus. inhibit blocks for up
 * to kTimeout waiting for the uint32 cookie, and turns an error reply or a non-numeric first
 * argument into an Error carrying a D-Bus error name. uninhibit sends the cookie back without
 * waiting for an answer.
 */
#include "Platform/Power/ScreenSaverInhibitor.h"

#include <QDBusMessage>

namespace lumenvale {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

}  // namespace

Result<std::uint32_t, ScreenSaverInhibitor::Error> ScreenSaverInhibitor::inhibit(const QDBusConnection& bus,
                                                                                 const QString& application,
                                                                                 const QString& reason) {
    using Outcome = Result<std::uint32_t, Error>;
    // A disconnected bus fails before any message is built.
    if (!bus.isConnected()) {
        return Outcome::failure(Error{QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                      QStringLiteral("not connected to the session bus")});
    }
    QDBusMessage request =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    request << application << reason;
    // Auto-start is off, so a screen saver that is not running yields an error reply instead of
    // being launched.
    request.setAutoStartService(false);
    const QDBusMessage reply = bus.call(request, QDBus::Block, static_cast<int>(kTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return Outcome::failure(Error{reply.errorName(), reply.errorMessage()});
    }
    bool ok = false;
    // An empty reply gives an invalid QVariant, so toUInt leaves ok false and the call fails.
    const std::uint32_t cookie = reply.arguments().value(0).toUInt(&ok);
    if (!ok) {
        return Outcome::failure(Error{QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature"),
                                      QStringLiteral("unexpected reply to Inhibit")});
    }
    return cookie;
}

bool ScreenSaverInhibitor::uninhibit(const QDBusConnection& bus, std::uint32_t cookie) {
    QDBusMessage request =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    request << static_cast<quint32>(cookie);
    request.setAutoStartService(false);
    // The result only tells whether the message was queued on the bus.
    return bus.send(request);
}

}  // namespace lumenvale
