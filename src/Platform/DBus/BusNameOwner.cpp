/*
 * Tracks which unique bus name owns a well-known name. It starts from a blocking GetNameOwner call
 * and then follows owner changes reported by a service watcher. The mutex guards owner_, which is
 * written by the constructor and the watcher slot and read by owner() and isOwner.
 */
#include "Platform/DBus/BusNameOwner.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace lumenvale {

BusNameOwner::BusNameOwner(const QDBusConnection& bus, const QString& wellKnownName,
                           std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent),
      name_(wellKnownName),
      watcher_(new QDBusServiceWatcher(wellKnownName, bus, QDBusServiceWatcher::WatchForOwnerChange, this)) {
    // Watch first, then ask: a change between the two is still seen.
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString&, const QString& newOwner) {
                if (name == name_) {
                    setOwner(newOwner);
                }
            });
    // On a disconnected bus the owner stays empty, so isOwner rejects every sender until a change
    // arrives.
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << wellKnownName;
    // Blocks the constructor for up to timeout; an error reply, such as one for a name nobody
    // owns, leaves the owner empty.
    const QDBusMessage reply = bus.call(ask, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        std::lock_guard lock(mutex_);
        // Fills in only an owner that is still empty, so a value the watcher has already set is
        // not overwritten.
        if (owner_.isEmpty()) {
            owner_ = reply.arguments().constFirst().toString();
        }
    }
}

QString BusNameOwner::owner() const {
    std::lock_guard lock(mutex_);
    return owner_;
}

bool BusNameOwner::isOwner(const QString& sender) const {
    std::lock_guard lock(mutex_);
    // An empty owner matches no sender, not even an empty one.
    return !owner_.isEmpty() && sender == owner_;
}

void BusNameOwner::setOwner(const QString& owner) {
    {
        std::lock_guard lock(mutex_);
        // An unchanged owner emits nothing, and the signal is sent only after the lock is released
        // so that slots can call owner() without deadlocking.
        if (owner_ == owner) {
            return;
        }
        owner_ = owner;
    }
    emit ownerChanged(owner);
}

}  // namespace lumenvale
