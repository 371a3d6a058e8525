#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "App/AppFeature.h"
#include "Clients/EventTapClient.h"
#include "Clients/ScreenClient.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AppNotifications.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using Action = AppFeature::Action;

AlertState<AppFeature::AlertAction> unlockFailedAlert(const std::string& description) {
    return {"unlockFailed",
            localized("error.unlock_failed"),
            {{localized("alert.quit_locked.ok"), ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
            description};
}

// Only a session that no longer allows input capture is sent to the session help; input lost in a session
// that allows it (the grabs not retaken after a wake) has nothing to do with the session.
AlertState<AppFeature::AlertAction> lockInterruptedAlert(bool permissionDenied) {
    if (!permissionDenied) {
        return {"lockInterrupted",
                "Lock Interrupted",
                {{"OK", ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
                "Screen lock was interrupted because input capture was lost."};
    }
    return {
        "lockInterrupted",
        "Lock Interrupted",
        {{"OK", ButtonRole::cancel, AppFeature::AlertAction::dismissError},
         {localized("alert.open_settings"), ButtonRole::none, AppFeature::AlertAction::openSystemSettings}},
        "Screen lock was interrupted because input capture was lost. Please make sure you are running an "
        "X11 session."};
}

// What an unlock or a clean-up copies from the state when it starts.
struct UnlockCopy {
    bool releaseSleep = false;
    // The brightness to bring back: the one recorded by auto-dim once the display was dimmed, or the one
    // a fade that the unlock interrupts started from.
    std::optional<float> restoreBrightness;
    std::uint64_t lockID = 0;
};

UnlockCopy copyForUnlock(const AppFeature::State& state) {
    UnlockCopy copy;
    copy.releaseSleep =
        state.settings.sleepPreventionCondition == SleepPreventionCondition::whileScreenLocked;
    if (state.isScreenDimmed && state.originalBrightness) {
        copy.restoreBrightness = state.originalBrightness;
    } else if (state.fadeStartBrightness) {
        copy.restoreBrightness = state.fadeStartBrightness;
    }
    copy.lockID = state.lockID;
    return copy;
}

struct UnlockServices {
    EventTapClient eventTap;
    ScreenClient screen;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<NotificationCenter> notifications;
};

UnlockServices currentUnlockServices() {
    return {dependency<EventTapClientKey>(), dependency<ScreenClientKey>(), dependency<ContinuousClockKey>(),
            dependency<NotificationCenterKey>()};
}

// Ten steps of a tenth each, 0.1 s apart; errors of a step are ignored.
Task<> restoreBrightness(const ScreenClient& screen, const std::shared_ptr<Clock>& clock, float brightness) {
    for (int k = 1; k <= 10; ++k) {
        (void)co_await screen.setBrightness(brightness * static_cast<float>(k) / 10.0f);
        co_await clock->sleep(100ms);
    }
}

Task<> unlockEffect(Send<Action> send, UnlockCopy copy, UnlockServices services) {
    auto stopped = co_await services.eventTap.stopBlocking();
    if (!stopped) {
        send(AppFeature::_unlockCompleted{
            Result<void, SequenceError>::failure({stopped.error().description()}), copy.lockID});
        co_return;
    }
    if (copy.releaseSleep) {
        auto released = co_await services.screen.allowSleep();
        if (!released) {
            send(AppFeature::_unlockCompleted{
                Result<void, SequenceError>::failure({released.error().description()}), copy.lockID});
            co_return;
        }
    }
    if (copy.restoreBrightness) {
        co_await restoreBrightness(services.screen, services.clock, *copy.restoreBrightness);
    }
    send(AppFeature::_unlockCompleted{Result<void, SequenceError>::success(), copy.lockID});
}

// The one retry after a failed clean-up: closes the overlays, then runs the whole sequence again.
Task<> recoveryEffect(Send<Action> send, bool releaseSleep, UnlockServices services) {
    (void)co_await services.eventTap.stopBlocking();
    if (releaseSleep) {
        (void)co_await services.screen.allowSleep();
    }
    services.notifications->post(notifications::hideLockOverlay);
    send(AppFeature::unlockSucceeded{});
}

// Undoes what a lock set up, ignoring errors: blocking, sleep prevention, the brightness, the overlays.
Task<> undoLock(UnlockCopy copy, UnlockServices services) {
    (void)co_await services.eventTap.stopBlocking();
    if (copy.releaseSleep) {
        (void)co_await services.screen.allowSleep();
    }
    if (copy.restoreBrightness) {
        co_await restoreBrightness(services.screen, services.clock, *copy.restoreBrightness);
    }
    services.notifications->post(notifications::hideLockOverlay);
}

// After the lock was ended because it could no longer be enforced.
Task<> failSafeCleanup(Send<Action> send, UnlockCopy copy, UnlockServices services) {
    co_await undoLock(copy, services);
    send(AppFeature::_lockCleanupCompleted{copy.lockID});
    send(AppFeature::checkPermission{});
}

// Before the process ends on a signal: the lock's clean-up, or else only the start-up's sleep prevention.
Task<> terminationCleanup(Send<Action> send, bool locked, UnlockCopy copy, UnlockServices services) {
    if (locked) {
        co_await undoLock(copy, services);
    } else if (copy.releaseSleep) {
        (void)co_await services.screen.allowSleep();
    }
    send(AppFeature::_terminationCleanupCompleted{});
}

// After a forced completion: the display comes back from auto-dim, whatever else failed.
Task<> forcedCompletionCleanup(Send<Action> send, UnlockCopy copy, UnlockServices services) {
    co_await restoreBrightness(services.screen, services.clock, *copy.restoreBrightness);
    send(AppFeature::_lockCleanupCompleted{copy.lockID});
}

void clearCachedCredentials(AppFeature::State& state) {
    state.cachedPINHash.reset();
    state.cachedPasswordHash.reset();
    state.cachedPINLength = 4;
    state.attemptLimiter.reset();
}

// The lock is over, however it ended: no sheet may outlive it (its digests could unlock the next one), and
// the next lock counts and dims afresh.
void endLock(AppFeature::State& state) {
    state.unlock = std::nullopt;
    state.isLocked = false;
    state.lockStartTime.reset();
    state.remainingTime.reset();
    state.idleSeconds = 0;
    state.isScreenDimmed = false;
    state.originalBrightness.reset();
    state.fadeStartBrightness.reset();
    clearCachedCredentials(state);
}

}  // namespace

Effect<Action> AppFeature::startUnlockSequence(State& state) {
    const UnlockCopy copy = copyForUnlock(state);
    state.isUnlocking = true;
    // A fade still running would dim the display under the unlock; the copy above brings its start back.
    return Effect<Action>::merge(
        Effect<Action>::cancel(CancelID::autoDim),
        Effect<Action>::run([copy, services = currentUnlockServices()](Send<Action> send) {
            return unlockEffect(std::move(send), copy, services);
        }));
}

Effect<Action> AppFeature::on(State& state, const unlockSucceeded&) {
    if (!state.isLocked && state.isLocking) {
        // Typed on the lock screen before the lock's last step: it unlocks once that step is done.
        state.unlockVerifiedWhileLocking = true;
        return Effect<Action>::none();
    }
    if (!state.isLocked) {
        fileLog("unlockSucceeded called but not locked", FileLogLevel::warning);
        return Effect<Action>::none();
    }
    if (state.isUnlocking) {
        fileLog("unlockSucceeded called while already unlocking", FileLogLevel::warning);
        return Effect<Action>::none();
    }
    state.unlock = std::nullopt;
    return startUnlockSequence(state);
}

Effect<Action> AppFeature::on(State& state, const unlock& action) {
    const UnlockFeature::Action* childAction = action.action.presentedAction();
    if (!childAction) {
        return Effect<Action>::none();
    }
    const auto* attempted = std::get_if<UnlockFeature::unlockAttempted>(childAction);
    if (!attempted || !attempted->success || !state.isLocked) {
        return Effect<Action>::none();
    }
    if (state.isUnlocking) {
        fileLog("unlock presented attempted while already unlocking", FileLogLevel::warning);
        return Effect<Action>::none();
    }
    state.unlock = std::nullopt;
    return startUnlockSequence(state);
}

Effect<Action> AppFeature::on(State& state, const emergencyUnlock&) {
    if (state.isLocked && state.settings.emergencyHotkeyEnabled) {
        // A lock lifted without any credential leaves a trace.
        fileLog("🚨 Emergency unlock - ending the lock without a credential check", FileLogLevel::security);
        return Effect<Action>::send(unlockSucceeded{});
    }
    return Effect<Action>::none();
}

Effect<Action> AppFeature::on(State& state, const _unlockCompleted& action) {
    if (!state.isUnlocking || action.lockID != state.lockID) {
        return Effect<Action>::none();  // no sequence of this lock is running
    }

    if (action.result.ok()) {
        endLock(state);
        state.isUnlocking = false;
        state.unlockRecoveryAttempted = false;
        return post(notifications::hideLockOverlay);
    }

    state.isUnlocking = false;
    fileLog("Unlock cleanup failed: " + action.result.error().description, FileLogLevel::error);

    if (!state.unlockRecoveryAttempted) {
        state.unlockRecoveryAttempted = true;
        fileLog("Attempting one-time unlock recovery", FileLogLevel::warning);
        const bool releaseSleep =
            state.settings.sleepPreventionCondition == SleepPreventionCondition::whileScreenLocked;
        return Effect<Action>::run([releaseSleep, services = currentUnlockServices()](Send<Action> send) {
            return recoveryEffect(std::move(send), releaseSleep, services);
        });
    }

    // The forced completion. It also ends the dimming, so that the next lock dims again and the next unlock
    // brings back no stale brightness.
    const UnlockCopy copy = copyForUnlock(state);
    endLock(state);
    state.unlockRecoveryAttempted = false;
    fileLog("Recovery failed — force-completing unlock", FileLogLevel::error);
    state.alert = unlockFailedAlert(action.result.error().description);
    if (!copy.restoreBrightness) {
        return post(notifications::hideLockOverlay);
    }
    state.isCleaningUp = true;
    return Effect<Action>::merge(
        post(notifications::hideLockOverlay),
        Effect<Action>::run([copy, services = currentUnlockServices()](Send<Action> send) {
            return forcedCompletionCleanup(std::move(send), copy, services);
        }));
}

Effect<Action> AppFeature::on(State& state, const eventTapBecameInactive&) {
    if (!state.isLocked) {
        return Effect<Action>::none();
    }
    if (state.isUnlocking) {
        // The running unlock already ends the lock and undoes what it set up.
        fileLog("⚠️ Event tap inactive while unlocking - the running unlock ends the lock",
                FileLogLevel::warning);
        return Effect<Action>::none();
    }
    fileLog("🚨 Event tap inactive while locked - auto-unlocking to prevent user lockout",
            FileLogLevel::error);

    const UnlockCopy copy = copyForUnlock(state);
    endLock(state);
    state.eventTapCheckCounter = 0;
    state.alert = lockInterruptedAlert(dependency<EventTapClientKey>().permissionStatus() !=
                                       EventTapClient::PermissionStatus::authorized);
    state.isCleaningUp = true;

    return Effect<Action>::merge(
        Effect<Action>::cancel(CancelID::autoDim),
        Effect<Action>::run([copy, services = currentUnlockServices()](Send<Action> send) {
            return failSafeCleanup(std::move(send), copy, services);
        }));
}

Effect<Action> AppFeature::on(State& state, const terminationRequested& action) {
    if (state.isTerminating) {
        return Effect<Action>::none();
    }
    state.isTerminating = true;
    // A lock being set up or taken down has grabs, overlays or a dimmed display to undo as well.
    const bool locked = state.isLocked || state.isLocking || state.isUnlocking;
    UnlockCopy copy = copyForUnlock(state);
    const SettingsState& settings = state.settings;
    copy.releaseSleep = settings.sleepPreventionEnabled &&
                        (locked || (state.hasAppeared && settings.sleepPreventionCondition ==
                                                             SleepPreventionCondition::whileAppRunning));
    if (locked) {
        fileLog("🔒 Lock ended by " + action.signalName + " - Lumenvale is quitting", FileLogLevel::security);
    } else {
        fileLog("Lumenvale is quitting on " + action.signalName, FileLogLevel::info);
    }
    endLock(state);
    state.isLocking = false;
    state.unlockVerifiedWhileLocking = false;
    state.isUnlocking = false;
    state.pendingLockAfterGeneration = false;
    return Effect<Action>::merge(
        Effect<Action>::cancel(CancelID::autoDim),
        Effect<Action>::run([locked, copy, services = currentUnlockServices()](Send<Action> send) {
            return terminationCleanup(std::move(send), locked, copy, services);
        }));
}

Effect<Action> AppFeature::on(State& state, const _terminationCleanupCompleted&) {
    state.isReadyToQuit = true;
    return Effect<Action>::none();
}

}  // namespace lumenvale
