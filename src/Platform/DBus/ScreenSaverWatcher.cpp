/*
 * Follows the session bus's screen saver service through the owner it had when the watcher was
 * built. ActiveChanged from both known paths is forwarded as activeChanged only when its sender is
 * that unique name, and isActive asks that same name with GetActive. BusNameOwner tracks the
 * well-known name, and its ownerChanged is passed straight on. trustedOwner_ is read once in the
 * constructor and never updated, so an owner that arrives later is never listened to or asked.
 */
#include "Platform/DBus/ScreenSaverWatcher.h"

#include <QCoreApplication>

#include "Platform/DBus/BusNameOwner.h"

namespace lumenvale {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// Some desktops emit on the short path as well.
const QString kShortPath = QStringLiteral("/ScreenSaver");

}  // namespace

ScreenSaverWatcher::ScreenSaverWatcher(const QDBusConnection& bus, std::chrono::milliseconds timeout,
                                       QObject* parent)
    : QObject(parent),
      bus_(bus),
      timeout_(timeout),
      owner_(new BusNameOwner(bus, kService, timeout, this)),
      trustedOwner_(owner_->owner()) {
    connect(owner_, &BusNameOwner::ownerChanged, this, &ScreenSaverWatcher::ownerChanged);
    // Subscribes with an empty sender so that a match on either path is received; the sender is
    // checked in onActiveChanged instead.
    for (const QString& path : {kPath, kShortPath}) {
        bus_.connect(QString(), path, kInterface, QStringLiteral("ActiveChanged"), this,
                     SLOT(onActiveChanged(bool, QDBusMessage)));
    }
}

ScreenSaverWatcher::~ScreenSaverWatcher() = default;

ScreenSaverWatcher& ScreenSaverWatcher::shared() {
    // The instance is built once, on whichever thread first calls shared(), and is never deleted.
    // If that is not the application's thread, it is moved there so that its signals and slots run
    // on the main thread.
    static ScreenSaverWatcher* const instance = [] {
        auto* watcher = new ScreenSaverWatcher(QDBusConnection::sessionBus());
        if (auto* app = QCoreApplication::instance(); app && watcher->thread() != app->thread()) {
            watcher->moveToThread(app->thread());
        }
        return watcher;
    }();
    return *instance;
}

Result<bool, QString> ScreenSaverWatcher::isActive() const {
    if (!bus_.isConnected()) {
        return Result<bool, QString>::failure(QStringLiteral("not connected to the session bus"));
    }
    if (trustedOwner_.isEmpty()) {
        return Result<bool, QString>::failure(
            QStringLiteral("no screen saver service was running at the start"));
    }
    // Addressed to the unique name: whoever holds the well-known name now is not asked.
    const QDBusMessage reply = bus_.call(
        QDBusMessage::createMethodCall(trustedOwner_, kPath, kInterface, QStringLiteral("GetActive")),
        QDBus::Block, static_cast<int>(timeout_.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return Result<bool, QString>::failure(reply.errorName() + QStringLiteral(": ") +
                                              reply.errorMessage());
    }
    return reply.arguments().constFirst().toBool();
}

void ScreenSaverWatcher::onActiveChanged(bool, const QDBusMessage& message) {
    if (!trustedOwner_.isEmpty() && message.service() == trustedOwner_) {
        emit activeChanged();
    }
}

}  // namespace lumenvale
