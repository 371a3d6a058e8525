#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>

#include "Runtime/Result.h"

namespace lumenvale {

class BusNameOwner;

// The desktop's screen saver, org.freedesktop.ScreenSaver on the session bus: its idle inhibit, and its
// ActiveChanged signal, accepted only from the name's current owner.
class SessionScreenSaver : public QObject {
    Q_OBJECT
public:
    struct Error {
        QString name;
        QString message;
    };

    static constexpr std::chrono::milliseconds kTimeout{2000};

    explicit SessionScreenSaver(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SessionScreenSaver() override;

    // Inhibit(application, reason) with a time-out; the cookie ends it.
    static Result<std::uint32_t, Error> inhibit(const QDBusConnection& bus, const QString& application,
                                                const QString& reason);
    // Sent without waiting for the answer; the inhibit also ends when our connection closes.
    static bool uninhibit(const QDBusConnection& bus, std::uint32_t cookie);

signals:
    // true when the screen saver came on (the screens went dark), false when it went away.
    void activeChanged(bool active);

private slots:
    void onActiveChanged(bool active, const QDBusMessage& message);

private:
    QDBusConnection bus_;
    BusNameOwner* owner_;
};

}  // namespace lumenvale
