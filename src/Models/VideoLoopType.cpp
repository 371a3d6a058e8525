/*
 * Maps each loop type to its localized name or description through fixed localization keys.
 */
#include "Models/VideoLoopType.h"

#include "Services/LocalizationManager.h"

namespace lumenvale {

std::string displayName(VideoLoopType type) {
    switch (type) {
        case VideoLoopType::normal:
            return localized("settings.video.loopType.normal");
        case VideoLoopType::bounce:
            return localized("settings.video.loopType.bounce");
    }
    // Reached only for a value outside both enumerators, such as one cast from an integer, and
    // then yields an empty string.
    return {};
}

std::string displayDescription(VideoLoopType type) {
    switch (type) {
        case VideoLoopType::normal:
            return localized("settings.video.loopType.normal.description");
        case VideoLoopType::bounce:
            return localized("settings.video.loopType.bounce.description");
    }
    return {};
}

}  // namespace lumenvale
