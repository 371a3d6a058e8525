/*
 * Maps each sleep-prevention duration to seconds and to its label in the interface language, with
 * two switches over the enumeration. A new case needs an entry in both switches and a row in the
 * RawValues table.
 */
#include "Models/SleepPreventionDuration.h"

#include "Services/LocalizationManager.h"

namespace lumenvale {

std::optional<double> seconds(SleepPreventionDuration duration) {
    switch (duration) {
        case SleepPreventionDuration::indefinitely:
            return std::nullopt;
        case SleepPreventionDuration::minutes5:
            return 300;
        case SleepPreventionDuration::minutes10:
            return 600;
        case SleepPreventionDuration::minutes15:
            return 900;
        case SleepPreventionDuration::minutes30:
            return 1800;
        case SleepPreventionDuration::hour1:
            return 3600;
        case SleepPreventionDuration::hours2:
            return 7200;
        case SleepPreventionDuration::hours5:
            // 5 × 3600 seconds.
            return 18000;
    }
    // A value outside the cases gets none here, the same as `indefinitely`, so it reads as no time
    // limit.
    return std::nullopt;
}

std::string displayName(SleepPreventionDuration duration) {
    switch (duration) {
        case SleepPreventionDuration::indefinitely:
            return localized("settings.sleep.indefinitely");
        case SleepPreventionDuration::minutes5:
            return localized("settings.sleep.5minutes");
        case SleepPreventionDuration::minutes10:
            return localized("settings.sleep.10minutes");
        case SleepPreventionDuration::minutes15:
            return localized("settings.sleep.15minutes");
        case SleepPreventionDuration::minutes30:
            return localized("settings.sleep.30minutes");
        case SleepPreventionDuration::hour1:
            return localized("settings.sleep.1hour");
        case SleepPreventionDuration::hours2:
            return localized("settings.sleep.2hours");
        case SleepPreventionDuration::hours5:
            return localized("settings.sleep.5hours");
    }
    // A value outside the cases gets an empty label rather than a lookup.
    return {};
}

}  // namespace lumenvale
