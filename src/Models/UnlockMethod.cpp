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

}  // namespace lumenvale
