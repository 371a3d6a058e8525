/*
 * Builds the root feature's first state and wires the feature's composition. A new state comes
 * from the stored settings, the stored background's name and one input-capture check. `reduce`
 * hands `reducePresented` the unlock child's state and feature, two functions that extract and
 * wrap its actions, and `reduceSelf` as the parent step. `reduceSelf` visits the variant into one
 * `on` overload per action. The alert handler and the notification effect also live here.
 */
#include "App/AppFeature.h"

#include <cstdio>

#include "Clients/InputCaptureClient.h"
#include "Models/BackgroundVideoName.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"

namespace lumenvale {

AppFeature::State AppFeature::State::initial() {
    State state;
    state.settings = SettingsState::load();
    // The name is looked up only when a background path is stored; otherwise it stays none.
    if (state.settings.backgroundVideoPath) {
        state.backgroundVideoName = BackgroundVideoName::load(*state.settings.backgroundVideoPath);
    }
    // The trust answer is asked once per new state and feeds canLock.
    state.hasAccessibilityPermission = dependency<InputCaptureClientKey>().isTrusted();
    return state;
}

double AppFeature::State::lockedDuration(std::chrono::system_clock::time_point now) const {
    // Without a start time the duration is 0.
    if (!lockStartTime) {
        return 0;
    }
    // Fractional seconds: a start 90.5 s before `now` gives 90.5.
    return std::chrono::duration<double>(now - *lockStartTime).count();
}

std::optional<std::string> AppFeature::State::autoUnlockRemainingText() const {
    // Absent, zero or negative time shows nothing, while 0.4 still passes and prints 00:00.
    if (!remainingTime || *remainingTime <= 0) {
        return std::nullopt;
    }
    const auto wholeSeconds = static_cast<long long>(*remainingTime);  // truncates towards zero
    char text[32];
    // Minutes are not wrapped into hours: 3725.9 truncates to 3725 and prints 62:05.
    std::snprintf(text, sizeof text, "%02lld:%02lld", wholeSeconds / 60, wholeSeconds % 60);
    return std::string(text);
}

bool AppFeature::State::canLock() const {
    // A lock waits while the unlock methods are being checked, even with permission granted.
    return hasAccessibilityPermission && hasConfiguredUnlockMethod && !isCheckingUnlockMethods;
}

Effect<AppFeature::Action> AppFeature::reduce(State& state, const Action& action) {
    return reducePresented(
        state, action, state.unlock, unlockFeature,
        [](const Action& a) -> const PresentationAction<UnlockFeature::Action>* {
            const auto* child = std::get_if<unlock>(&a);
            return child ? &child->action : nullptr;
        },
        [](PresentationAction<UnlockFeature::Action> a) -> Action { return unlock{std::move(a)}; },
        [this](State& s, const Action& a) { return reduceSelf(s, a); });
}

Effect<AppFeature::Action> AppFeature::reduceSelf(State& state, const Action& action) {
    return std::visit([&](const auto& value) { return on(state, value); }, action);
}

Effect<AppFeature::Action> AppFeature::on(State& state, const alert& action) {
    // A plain dismiss carries no presented action, so chosen is null and only the dismissal
    // happens.
    const AlertAction* chosen = action.action.presentedAction();
    dismissAlertOn(state.alert, &action.action);
    // Only openSystemSettings leads on to another action; dismissError and openSettings end with
    // the dismissal.
    if (chosen && *chosen == AlertAction::openSystemSettings) {
        return Effect<Action>::send(openSystemSettings{});
    }
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::post(std::string name) {
    // The centre of the reduction's dependencies; the observers (the menu) act at once, on this thread.
    auto center = dependency<NotificationCenterKey>();
    // The centre and the name are moved into the closure, which keeps them after this reduction
    // returns.
    return Effect<Action>::fireAndForget(
        [center = std::move(center), name = std::move(name)] { center->post(name); });
}

}  // namespace lumenvale
