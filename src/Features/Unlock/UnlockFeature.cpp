#include "Features/Unlock/UnlockFeature.h"
#include "Services/AppNotifications.h"

#include <memory>
#include <utility>

#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"

namespace lumenvale {
namespace {

// Posted as soon as the reduction ends, before a presenting parent can drop this child and end its effects:
// the report of a correct entry must not be lost with the child.
Effect<UnlockFeature::Action> postUnlockVerified() {
    auto center = dependency<NotificationCenterKey>();
    return Effect<UnlockFeature::Action>::fireAndForget(
        [center = std::move(center)] { center->post(notifications::unlockVerified); });
}

}  // namespace

UnlockFeature::State UnlockFeature::make(UnlockMethod method, std::int64_t pinDigitCount,
                                         std::optional<std::string> cachedPINHash,
                                         std::optional<std::string> cachedPasswordHash) {
    State state;
    state.unlockMethod = method;
    state.pinDigitCount = pinDigitCount;
    state.cachedPINHash = std::move(cachedPINHash);
    state.cachedPasswordHash = std::move(cachedPasswordHash);
    return state;
}

Effect<UnlockFeature::Action> UnlockFeature::reduce(State& state, const Action& action) {
    if (const auto* attempted = std::get_if<unlockAttempted>(&action)) {
        if (attempted->success) {
            state.failedAttempts = 0;
            state.enteredPIN.clear();
            state.enteredPassword.clear();
            state.showHint = false;
            state.isUnlockSuccessful = true;
            return postUnlockVerified();
        }
    }
    // Entry, failed attempts, the cooldown and fingerprint requests are not handled yet.
    return Effect<Action>::none();
}

}  // namespace lumenvale
