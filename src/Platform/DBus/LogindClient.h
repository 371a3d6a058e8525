#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Platform/DBus/InhibitorLock.h"
#include "Runtime/Result.h"

namespace lumenvale {

class BusNameOwner;

struct LogindError {
    QString name;  // the D-Bus error name, e.g. org.freedesktop.DBus.Error.ServiceUnknown
    QString message;
    bool operator==(const LogindError&) const = default;
};

// One row of ListInhibitors.
struct LogindInhibitor {
    QString what;
    QString who;
    QString why;
    QString mode;
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;
    bool operator==(const LogindInhibitor&) const = default;
};

// The app's one client of systemd-logind (org.freedesktop.login1 on the system bus).
//
// Signals are accepted only from the unique name that owns org.freedesktop.login1 at that moment; anything
// else on the bus could emit a "Lock" with the right path and interface. The blocking calls may be made
// from any thread and each has a time-out; the Qt signals are emitted on the thread that owns this object
// (the main thread for `shared()`).
class LogindClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    explicit LogindClient(const QDBusConnection& bus, std::chrono::milliseconds timeout = kDefaultTimeout,
                          QObject* parent = nullptr);
    ~LogindClient() override;

    // Over QDBusConnection::systemBus() (which honours DBUS_SYSTEM_BUS_ADDRESS); created on first use and
    // kept, living on the application's main thread.
    static LogindClient& shared();

    // The unique name of logind right now; empty when it is not on the bus.
    QString ownerName() const;
    // Our session's object path: looked up from XDG_SESSION_ID, else by our pid, else logind's "auto".
    QString sessionPath() const;

    // Manager.Inhibit: the inhibitor lasts while the returned lock is held.
    Result<InhibitorLock, LogindError> inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode) const;
    Result<std::vector<LogindInhibitor>, LogindError> listInhibitors() const;
    // Manager's LidClosed property.
    Result<bool, LogindError> lidClosed() const;
    // Session.SetBrightness, e.g. ("backlight", "intel_backlight", 120).
    Result<void, LogindError> setBrightness(const QString& subsystem, const QString& name,
                                            std::uint32_t value) const;
    // Session's LockedHint property.
    Result<bool, LogindError> lockedHint() const;
    // The same without blocking: `done` runs on `context`'s thread once the answer (or the time-out) is in.
    void readLockedHint(QObject* context, std::function<void(Result<bool, LogindError>)> done) const;

signals:
    // Session.Lock / Session.Unlock from logind: a request to lock or unlock the session's screen.
    void lockRequested();
    void unlockRequested();
    // Session's LockedHint changed or was invalidated; read it back with lockedHint().
    void lockedHintChanged();
    // Manager.PrepareForSleep: true before sleep, false after wake.
    void prepareForSleep(bool start);
    // logind left the bus or came back (it answers nothing while it is away).
    void ownerChanged();

private slots:
    void onSessionLock(const QDBusMessage& message);
    void onSessionUnlock(const QDBusMessage& message);
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated, const QDBusMessage& message);
    void onPrepareForSleep(bool start, const QDBusMessage& message);

private:
    Result<QDBusMessage, LogindError> call(QDBusMessage message) const;
    Result<QVariant, LogindError> property(const QString& path, const QString& interface,
                                           const QString& name) const;
    QString lookUpSessionPath() const;
    void followSession(const QString& path);
    bool fromLogind(const QDBusMessage& message) const;

    QDBusConnection bus_;
    std::chrono::milliseconds timeout_;
    BusNameOwner* owner_;
    mutable std::mutex mutex_;
    QString sessionPath_;
};

}  // namespace lumenvale
