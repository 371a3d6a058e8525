#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>

#include "Runtime/Result.h"

namespace lumenvale {

class BusNameOwner;

// Watches the desktop's screen saver (org.freedesktop.ScreenSaver on the session bus). ActiveChanged is
// taken only from the unique name that owns the service, and even then only as a hint: the state is read
// back with isActive().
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

    // GetActive, blocking with a time-out; may be called from any thread. Fails when no screen saver
    // service is running.
    Result<bool, QString> isActive() const;

signals:
    // The owner of the service said its state changed; read it back with isActive().
    void activeChanged();

private slots:
    void onActiveChanged(bool active, const QDBusMessage& message);

private:
    QDBusConnection bus_;
    std::chrono::milliseconds timeout_;
    BusNameOwner* owner_;
};

}  // namespace lumenvale
