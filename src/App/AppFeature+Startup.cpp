#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "App/AppFeature.h"
#include "Clients/EventTapClient.h"
#include "Clients/HotkeyClient.h"
#include "Clients/LaunchAtLoginClient.h"
#include "Clients/LogFileClient.h"
#include "Clients/ScreenClient.h"
#include "Clients/VideoReverserClient.h"
#include "Runtime/AsyncStream.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AppNotifications.h"
#include "Services/Trace.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using Action = AppFeature::Action;

// What the start-up effect takes from the state when onAppear is handled; later settings changes do not
// reach it.
struct StartupPlan {
    EmergencyHotkeyConfig emergencyConfig;
    bool sleepPreventionEnabled = false;
    SleepPreventionCondition sleepPreventionCondition = SleepPreventionCondition::whileScreenLocked;
    SleepPreventionDuration sleepPreventionDuration = SleepPreventionDuration::indefinitely;
};

// The 2-second wait, the checks in order and the emergency configuration.
Effect<Action> preparation(EmergencyHotkeyConfig config) {
    return Effect<Action>::run([clock = dependency<ContinuousClockKey>(),
                                eventTap = dependency<EventTapClientKey>(),
                                config](Send<Action> send) -> Task<> {
        co_await clock->sleep(2s);
        co_await send(AppFeature::checkPermission{});
        co_await send(AppFeature::startAccessibilityPolling{});
        co_await send(AppFeature::validateAllPermissions{});
        co_await send(AppFeature::checkUnlockMethodConfiguration{});
        eventTap.updateEmergencyConfig(config);
    });
}

// Registers the lock hotkey for the life of the process. A press may come on any thread; it reaches the
// store on the main thread as one lock request.
Effect<Action> lockHotkeyListener() {
    return Effect<Action>::run([hotkey = dependency<HotkeyClientKey>()](Send<Action> send) -> Task<> {
        auto made = AsyncStream<Unit>::make();
        AsyncStream<Unit> presses = std::move(made.first);
        hotkey.registerLockHotkey([pressed = made.second] {
            trace("lock hotkey pressed");
            pressed.yield(Unit{});
        });
        trace("lock hotkey registered");
        while (co_await presses.next()) {
            co_await send(AppFeature::lockRequested{});
        }
    });
}

// Old log files go, and sleep prevention starts when it is to last while the app runs. Failures are
// the services' to log.
Effect<Action> maintenance(const StartupPlan& plan) {
    return Effect<Action>::run([logFile = dependency<LogFileClientKey>(),
                                screen = dependency<ScreenClientKey>(), plan](Send<Action>) -> Task<> {
        co_await logFile.cleanupOldLogs();
        if (plan.sleepPreventionEnabled &&
            plan.sleepPreventionCondition == SleepPreventionCondition::whileAppRunning) {
            (void)co_await screen.preventSleepWithDuration(plan.sleepPreventionDuration);
        }
    });
}

// The three sources of the locked state's actions, and the changes of the credentials that make the kept
// digests stale, for the rest of the process.
Effect<Action> listeners() {
    auto emergency =
        Effect<Action>::run([center = dependency<NotificationCenterKey>()](Send<Action> send) -> Task<> {
            auto notifications = center->notifications(notifications::emergencyUnlockTriggered);
            while (co_await notifications.next()) {
                co_await send(AppFeature::emergencyUnlock{});
            }
        });
    auto unlockRequests =
        Effect<Action>::run([eventTap = dependency<EventTapClientKey>()](Send<Action> send) -> Task<> {
            auto requests = eventTap.unlockRequestStream();
            while (co_await requests.next()) {
                co_await send(AppFeature::unlockRequested{});
            }
        });
    auto ticks = Effect<Action>::run([clock = dependency<ContinuousClockKey>()](Send<Action> send) -> Task<> {
        auto timer = clock->timer(1s);
        while (true) {
            co_await timer.next();
            co_await send(AppFeature::timerTick{});
        }
    });
    auto credentialChanges =
        Effect<Action>::run([center = dependency<NotificationCenterKey>()](Send<Action> send) -> Task<> {
            auto changes = center->notifications(notifications::credentialsChanged);
            while (co_await changes.next()) {
                co_await send(AppFeature::refreshCredentialDigests{});
            }
        });
    return Effect<Action>::merge(std::move(emergency), std::move(unlockRequests), std::move(ticks),
                                 std::move(credentialChanges));
}

}  // namespace

Effect<AppFeature::Action> AppFeature::on(State& state, const onAppear&) {
    // One start per process, however often the menu appears: a second set of listeners would tick twice a
    // second and unlock twice per emergency.
    if (state.hasAppeared) {
        return Effect<Action>::none();
    }
    state.hasAppeared = true;

    SettingsState settings = state.settings;
    checkStoredVideo(settings);
    state.settings = settings;
    if (!state.settings.backgroundVideoPath) {
        state.backgroundVideoName.reset();
    }
    state.settings.launchAtLogin = dependency<LaunchAtLoginClientKey>().isEnabled();

    const SettingsState& current = state.settings;
    const StartupPlan plan{current.emergencyHotkeyConfig(), current.sleepPreventionEnabled,
                           current.sleepPreventionCondition, current.sleepPreventionDuration};

    std::optional<std::filesystem::path> reversalSource;
    if (current.videoLoopType == VideoLoopType::bounce && current.backgroundVideoPath) {
        const std::filesystem::path source(*current.backgroundVideoPath);
        if (dependency<VideoReverserClientKey>().hasReversedVideoSync(source)) {
            state.reversedVideoReady = true;
            state.reversedVideoProgress = 1.0;
            state.isGeneratingReversedVideo = false;
        } else {
            state.isGeneratingReversedVideo = true;
            state.reversedVideoProgress = 0.0;
            state.reversedVideoReady = false;
            reversalSource = source;
        }
    }

    // The listeners start before the generation, the log clean-up and the sleep prevention, and beside
    // them: the tick, the emergency unlock and the overlay's unlock requests must not wait for a long
    // reversal or for a service that takes its time to answer.
    std::vector<Effect<Action>> afterPreparation;
    afterPreparation.push_back(lockHotkeyListener());
    afterPreparation.push_back(listeners());
    // Read where the checks read, so that the first lock need not wait for the keyring.
    afterPreparation.push_back(Effect<Action>::send(refreshCredentialDigests{}));
    if (reversalSource) {
        afterPreparation.push_back(reversedVideoGeneration(*reversalSource));
    }
    afterPreparation.push_back(maintenance(plan));
    return Effect<Action>::concatenate(preparation(plan.emergencyConfig),
                                       Effect<Action>::merge(std::move(afterPreparation)));
}

Effect<AppFeature::Action> AppFeature::on(State&, const onAppBecameActive&) {
    return Effect<Action>::merge(Effect<Action>::send(checkPermission{}),
                                 Effect<Action>::send(validateAllPermissions{}));
}

}  // namespace lumenvale
