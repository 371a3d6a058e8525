/*
 * Maps D-Bus error names to negative errno values by a linear scan over a fixed table of exact
 * names. It also picks out the two names that mean a service is not on the bus. The table is built
 * once, as a function-local static.
 */
#include "Platform/Power/DBusErrorStatus.h"

#include <cerrno>
#include <utility>

namespace lumenvale {

std::int32_t dbusErrorStatus(const QString& errorName) {
    static const std::pair<const char*, int> kTable[] = {
        {"org.freedesktop.DBus.Error.AccessDenied", EACCES},
        {"org.freedesktop.DBus.Error.AuthFailed", EACCES},
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", EACCES},
        {"org.freedesktop.DBus.Error.NoReply", ETIMEDOUT},
        {"org.freedesktop.DBus.Error.Timeout", ETIMEDOUT},
        {"org.freedesktop.DBus.Error.TimedOut", ETIMEDOUT},
        {"org.freedesktop.DBus.Error.ServiceUnknown", EHOSTUNREACH},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", ENXIO},
        {"org.freedesktop.DBus.Error.Disconnected", ECONNRESET},
        {"org.freedesktop.DBus.Error.NoServer", ECONNREFUSED},
        {"org.freedesktop.DBus.Error.UnknownMethod", EBADR},
        {"org.freedesktop.DBus.Error.UnknownObject", EBADR},
        {"org.freedesktop.DBus.Error.UnknownInterface", EBADR},
        {"org.freedesktop.DBus.Error.UnknownProperty", EBADR},
        {"org.freedesktop.DBus.Error.InvalidArgs", EINVAL},
        {"org.freedesktop.DBus.Error.InvalidSignature", EINVAL},
        {"org.freedesktop.DBus.Error.NotSupported", EOPNOTSUPP},
        {"org.freedesktop.DBus.Error.NoMemory", ENOMEM},
        {"org.freedesktop.DBus.Error.LimitsExceeded", ENOBUFS},
        {"org.freedesktop.login1.NoSuchSession", ENXIO},
        {"org.freedesktop.login1.NoSuchDevice", ENODEV},
        {"org.freedesktop.login1.NotInControl", EBUSY},
    };
    // The first exact, case-sensitive match wins. For example,
    // "org.freedesktop.DBus.Error.NoReply" gives -ETIMEDOUT, while any name not listed falls
    // through to -EIO.
    for (const auto& [name, error] : kTable) {
        if (errorName == QLatin1String(name)) {
            return -error;
        }
    }
    return -EIO;
}

// Both names also have table entries (-EHOSTUNREACH and -ENXIO); this lets callers treat them as
// absence rather than failure.
bool isServiceMissing(const QString& errorName) {
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

}  // namespace lumenvale
