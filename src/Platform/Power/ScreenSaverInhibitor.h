#pragma once

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <cstdint>

#include "Runtime/Result.h"

namespace lumenvale {

// The desktop screen saver's idle inhibit (org.freedesktop.ScreenSaver on the session bus). Only a screen
// saver that already runs is asked; none is started for it.
struct ScreenSaverInhibitor {
    struct Error {
        QString name;  // the D-Bus error name
        QString message;
    };

    static constexpr std::chrono::milliseconds kTimeout{2000};

    // Inhibit(application, reason) with a time-out; the cookie ends it.
    static Result<std::uint32_t, Error> inhibit(const QDBusConnection& bus, const QString& application,
                                                const QString& reason);
    // Sent without waiting for the answer; the inhibit also ends when our connection closes.
    static bool uninhibit(const QDBusConnection& bus, std::uint32_t cookie);
};

}  // namespace lumenvale
