/*
 * Builds the process-wide manager once, from the live Qt platform dependencies, with platform and
 * manager sharing one clock; the heap instance is never deleted.
 */
#include "Features/Lock/LockOverlayManager.h"
#include "Features/Lock/QtOverlayPlatform.h"

namespace lumenvale {

LockOverlayManager& LockOverlayManager::shared() {
    static LockOverlayManager* const instance = [] {
        auto dependencies = QtOverlayPlatform::liveDependencies();
        auto clock = dependencies.clock;
        return new LockOverlayManager(std::make_shared<QtOverlayPlatform>(std::move(dependencies)),
                                      std::move(clock));
    }();
    return *instance;
}

}  // namespace lumenvale
