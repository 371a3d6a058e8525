/*
 * Applies settings edits: each handler writes the new values into state and persists them with
 * save. A full settings change compares the new record with the previous one. It reaches the event
 * tap only when the emergency hotkey configuration changed, and the screen service only when a
 * sleep-prevention field changed; either way it ends by rechecking unlock methods.
 */
#include "App/AppFeature.h"
#include "Clients/EventTapClient.h"
#include "Clients/LaunchAtLoginClient.h"
#include "Clients/ScreenClient.h"
#include "Runtime/DependencyValues.h"

namespace lumenvale {
namespace {

using Action = AppFeature::Action;

bool sleepPreventionDiffers(const SettingsState& a, const SettingsState& b) {
    return a.sleepPreventionEnabled != b.sleepPreventionEnabled ||
           a.sleepPreventionCondition != b.sleepPreventionCondition ||
           a.sleepPreventionDuration != b.sleepPreventionDuration;
}

bool emergencyHotkeyDiffers(const SettingsState& a, const SettingsState& b) {
    return a.emergencyHotkeyConfig() != b.emergencyHotkeyConfig();
}

// Sleep prevention as the new record wants it at the moment of the change. Failures are swallowed: the
// next moment of the policy sets it right.
Task<> applySleepPrevention(ScreenClient screen, SettingsState settings, bool isLocked) {
    // Keeping awake needs the feature on plus either the app-running condition or a locked screen;
    // for instance, enabled with whileScreenLocked while unlocked gives allowSleep.
    const bool keepAwake =
        settings.sleepPreventionEnabled &&
        (settings.sleepPreventionCondition == SleepPreventionCondition::whileAppRunning || isLocked);
    if (keepAwake) {
        (void)co_await screen.preventSleepWithDuration(settings.sleepPreventionDuration);
    } else {
        (void)co_await screen.allowSleep();
    }
}

}  // namespace

Effect<AppFeature::Action> AppFeature::on(State& state, const settingsChanged& action) {
    // The old record is copied first, because the comparisons below need it after state.settings
    // is replaced.
    const SettingsState previous = state.settings;
    state.settings = action.settings;
    state.settings.save();

    if (emergencyHotkeyDiffers(previous, state.settings)) {
        dependency<EventTapClientKey>().updateEmergencyConfig(state.settings.emergencyHotkeyConfig());
    }
    if (!sleepPreventionDiffers(previous, state.settings)) {
        return Effect<Action>::send(checkUnlockMethodConfiguration{});
    }
    // The settings and lock state are taken as they are now, so edits made while the effect runs
    // do not change what it applies; the recheck is sent only after sleep prevention is applied.
    return Effect<Action>::run([screen = dependency<ScreenClientKey>(), settings = state.settings,
                                isLocked = state.isLocked](Send<Action> send) -> Task<> {
        co_await applySleepPrevention(screen, settings, isLocked);
        co_await send(checkUnlockMethodConfiguration{});
    });
}

Effect<AppFeature::Action> AppFeature::on(State& state, const lockScreenColorOpacityChanged& action) {
    state.settings.overlayOpacity = action.opacity;
    state.settings.save();
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::on(State& state, const lockScreenVideoOpacityChanged& action) {
    state.settings.videoOpacity = action.opacity;
    state.settings.save();
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::on(State& state, const launchAtLoginToggled& action) {
    const auto& launchAtLogin = dependency<LaunchAtLoginClientKey>();
    launchAtLogin.setEnabled(action.enabled);
    // What the system holds now: a registration that did not take effect must not show as on.
    state.settings.launchAtLogin = launchAtLogin.isEnabled();
    return Effect<Action>::none();
}

}  // namespace lumenvale
