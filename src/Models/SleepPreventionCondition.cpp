/*
 * Gives each sleep-prevention condition its label in the interface language; a value outside the
 * two cases gets an empty string.
 */
#include "Models/SleepPreventionCondition.h"

#include "Services/LocalizationManager.h"

namespace lumenvale {

std::string displayName(SleepPreventionCondition condition) {
    switch (condition) {
        case SleepPreventionCondition::whileAppRunning:
            return localized("settings.sleep.whileAppRunning");
        case SleepPreventionCondition::whileScreenLocked:
            return localized("settings.sleep.whileScreenLocked");
    }
    return {};
}

}  // namespace lumenvale
