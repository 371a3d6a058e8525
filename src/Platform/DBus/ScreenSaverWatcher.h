#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>

#include "Runtime/Result.h"

namespace lumenvale {

class BusNameOwner;

// Watches the desktop's screen saver (org.freedesktop.ScreenSaver on the session bus). Any process may claim
// that name while no desktop service holds it, so only the owner present when the watcher was made (the
// desktop's service, which ran before us) is listened to: its ActiveChanged, taken only as a hint, and its
// answer to GetActive. When it goes, nobody is asked any more.
class ScreenSaverWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

    explicit ScreenSaverWatcher(const QDBusConnection& bus,
                                std::chrono::milliseconds timeout = kDefaultTimeout,
                                QObject* parent = nullptr);
    ~ScreenSaverWatcher() override;

    // Over the session bus; created on first use and kept, living on the application's main thread.
    static ScreenSaverWatcher& shared();

    // GetActive of the trusted owner, blocking with a time-out; may be called from any thread. Fails when
    // there was no screen saver service at the start or it has gone since.
    Result<bool, QString> isActive() const;
    // The unique name listened to; empty when nobody owned the service at the start.
    const QString& trustedOwner() const { return trustedOwner_; }

signals:
    // The trusted owner said its state changed; read it back with isActive().
    void activeChanged();
    // The service's owner changed: the trusted owner went away, or another process took the name.
    void ownerChanged();

private slots:
    void onActiveChanged(bool active, const QDBusMessage& message);

private:
    QDBusConnection bus_;
    std::chrono::milliseconds timeout_;
    BusNameOwner* owner_;
    QString trustedOwner_;
};

}  // namespace lumenvale
