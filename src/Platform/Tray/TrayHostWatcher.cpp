/*
 * Decides whether a tray can show an icon by asking the StatusNotifierWatcher on the session bus
 * whether a host is registered, or else by looking for an owner of the X tray selection of the
 * default screen. waitForHost sets a waiting flag, watches for the watcher service to register and
 * for its host-registered signal, and starts a five-second poll. Each of these runs check, which
 * stays silent until a host exists, then stops the poll, drops the watchers and emits
 * hostAppeared.
 */
#include "Platform/Tray/TrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "Platform/X11/X11Connection.h"

namespace lumenvale {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int kCallTimeoutMs = 1000;
// An XEmbed tray announces itself on the root window; a slow poll while we wait is simpler than listening.
constexpr int kPollIntervalMs = 5000;

// The number after the dot that follows the last colon of DISPLAY: ":1.2" gives 2, while ":0" or
// an unset DISPLAY gives 0.
int defaultScreenNumber() {
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        return 0;
    }
    const std::string text(display);
    const auto colon = text.rfind(':');
    const auto dot = text.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? 0 : std::atoi(text.c_str() + dot + 1);
}

}  // namespace

TrayHostWatcher::TrayHostWatcher() {
    poll_.setInterval(kPollIntervalMs);
    connect(&poll_, &QTimer::timeout, this, &TrayHostWatcher::check);
}

TrayHostWatcher::~TrayHostWatcher() = default;

bool TrayHostWatcher::isHostAvailable() const {
    return statusNotifierHostRegistered() || xembedTrayPresent();
}

void TrayHostWatcher::waitForHost() {
    waiting_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The watchers are made only while none exist; check deletes them when a host appears, so a
    // later wait makes new ones.
    if (bus.isConnected() && !serviceWatcher_) {
        serviceWatcher_ = std::make_unique<QDBusServiceWatcher>(kWatcherService, bus,
                                                                QDBusServiceWatcher::WatchForRegistration);
        connect(serviceWatcher_.get(), &QDBusServiceWatcher::serviceRegistered, this,
                &TrayHostWatcher::check);
        bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(check()));
    }
    poll_.start();
    // Checked at once, so hostAppeared follows immediately when a host is already there.
    check();
}

void TrayHostWatcher::check() {
    // A signal or poll tick arriving after a host was found sees waiting_ false and does nothing,
    // so each wait emits hostAppeared at most once.
    if (!waiting_ || !isHostAvailable()) {
        return;
    }
    waiting_ = false;
    poll_.stop();
    serviceWatcher_.reset();
    QDBusConnection::sessionBus().disconnect(kWatcherService, kWatcherPath, kWatcherService,
                                             QStringLiteral("StatusNotifierHostRegistered"), this,
                                             SLOT(check()));
    emit hostAppeared();
}

bool TrayHostWatcher::statusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Blocks for at most a second; an error reply, no watcher, or no arguments all count as no
    // host.
    const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool TrayHostWatcher::xembedTrayPresent() {
    xcb_connection_t* connection = qtXcbConnection();
    if (!connection) {
        return false;
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(defaultScreenNumber());
    const xcb_atom_t selection = internAtom(connection, name, true);
    // Without the atom there is no selection to ask about, so no tray.
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    auto* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    // A tray manager owns this selection; no reply or no owner window means none.
    const bool present = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return present;
}

}  // namespace lumenvale
