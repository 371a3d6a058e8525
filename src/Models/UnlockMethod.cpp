/*
 * Gives each unlock method its label in the interface language and its symbol name, each through a
 * switch over the four cases; a value outside them yields an empty string or an empty view.
 */
#include "Models/UnlockMethod.h"

#include "Services/LocalizationManager.h"

namespace lumenvale {

std::string displayName(UnlockMethod method) {
    switch (method) {
        case UnlockMethod::pin:
            return localized("settings.unlock_method.pin");
        case UnlockMethod::password:
            return localized("settings.unlock_method.password");
        case UnlockMethod::touchID:
            return localized("settings.unlock_method.touchid");
        case UnlockMethod::gesture:
            return localized("settings.unlock_method.gesture");
    }
    return {};
}

std::string_view symbolName(UnlockMethod method) {
    switch (method) {
        case UnlockMethod::pin:
            return "number.square.fill";
        case UnlockMethod::password:
            return "key.fill";
        case UnlockMethod::touchID:
            return "touchid";
        case UnlockMethod::gesture:
            return "hand.draw";
    }
    // The returned views point at string literals, so they stay valid for the whole run of the
    // program.
    return {};
}

}  // namespace lumenvale
