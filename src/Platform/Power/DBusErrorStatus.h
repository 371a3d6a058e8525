#pragma once

#include <QString>

#include <cstdint>

namespace lumenvale {

// A D-Bus error name as the negative errno value the log shows in place of a status code
// (org.freedesktop.DBus.Error.AccessDenied is -EACCES, a time-out -ETIMEDOUT, anything unknown -EIO).
std::int32_t dbusErrorStatus(const QString& errorName);

// Errors that mean the service is simply not on the bus.
bool isServiceMissing(const QString& errorName);

}  // namespace lumenvale
