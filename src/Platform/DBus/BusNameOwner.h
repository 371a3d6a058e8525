#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <mutex>

class QDBusServiceWatcher;

namespace lumenvale {

// The unique bus name that currently owns a well-known name. Signals that claim to come from a service are
// trusted only when their sender is this unique name: anyone on the bus can emit a signal with the right
// path and interface.
class BusNameOwner : public QObject {
    Q_OBJECT
public:
    BusNameOwner(const QDBusConnection& bus, const QString& wellKnownName, std::chrono::milliseconds timeout,
                 QObject* parent = nullptr);

    const QString& wellKnownName() const { return name_; }
    // Empty while nobody owns the name.
    QString owner() const;
    // True when `sender` (a message's unique sender name) is the current owner.
    bool isOwner(const QString& sender) const;

signals:
    void ownerChanged(const QString& newOwner);

private:
    void setOwner(const QString& owner);

    QString name_;
    QDBusServiceWatcher* watcher_;
    mutable std::mutex mutex_;
    QString owner_;
};

}  // namespace lumenvale
