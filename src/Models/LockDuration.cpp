/*
 * Maps each LockDuration case to the number of seconds a lock lasts and to its label in the
 * interface language. Both are plain switches over the enumeration, so a new case needs an entry
 * in each switch as well as a row in the RawValues table.
 */
#include "Models/LockDuration.h"

#include "Services/LocalizationManager.h"

namespace lumenvale {

std::optional<double> seconds(LockDuration duration) {
    switch (duration) {
        case LockDuration::never:
            return std::nullopt;
        case LockDuration::minute1:
            return 60;
        case LockDuration::minutes5:
            return 300;
        case LockDuration::minutes10:
            return 600;
        case LockDuration::minutes30:
            return 1800;
        case LockDuration::hours1:
            return 3600;
        case LockDuration::hours2:
            return 7200;
    }
    // Reached only for a value outside the named cases, such as one cast from an integer; it then
    // gets none, the same as `never`.
    return std::nullopt;
}

std::string displayName(LockDuration duration) {
    switch (duration) {
        case LockDuration::never:
            return localized("settings.lockDuration.never");
        case LockDuration::minute1:
            return localized("settings.lockDuration.1min");
        case LockDuration::minutes5:
            return localized("settings.lockDuration.5min");
        case LockDuration::minutes10:
            return localized("settings.lockDuration.10min");
        case LockDuration::minutes30:
            return localized("settings.lockDuration.30min");
        case LockDuration::hours1:
            return localized("settings.lockDuration.1hour");
        case LockDuration::hours2:
            return localized("settings.lockDuration.2hours");
    }
    // A value outside the named cases gets an empty label rather than a lookup.
    return {};
}

}  // namespace lumenvale
