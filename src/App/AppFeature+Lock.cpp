#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "App/AppFeature.h"
#include "Clients/EventTapClient.h"
#include "Clients/InputCaptureClient.h"
#include "Clients/KeychainClient.h"
#include "Clients/LocalAuthClient.h"
#include "Clients/ScreenClient.h"
#include "Clients/SystemSettingsClient.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AppNotifications.h"
#include "Services/Digest.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"
#include "Services/Trace.h"
#include "Services/UserDefaults.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using Action = AppFeature::Action;

// Seconds a lock lasts, by LockDuration case in declaration order; none for `never`.
constexpr std::array<std::optional<double>, 7> kLockDurationSeconds{
    std::nullopt, 60.0, 300.0, 600.0, 1800.0, 3600.0, 7200.0,
};

std::optional<double> remainingTimeFor(LockDuration duration) {
    return kLockDurationSeconds.at(static_cast<std::size_t>(duration));
}

bool isMissing(const std::optional<std::string>& value) {
    return !value || value->empty();
}

// A credential the keyring did not have, or had empty: nothing to unlock with. An empty one leaves the
// digest of the empty text.
bool isMissingCredential(const std::optional<std::string>& digest) {
    static const std::string empty = sha256Hex("");
    return isMissing(digest) || *digest == empty;
}

AlertButton<AppFeature::AlertAction> okButton() {
    return {"OK", ButtonRole::cancel, AppFeature::AlertAction::dismissError};
}

AlertState<AppFeature::AlertAction> credentialNotFoundAlert() {
    return {"credentialNotFound",
            "Cannot Lock Screen",
            {okButton()},
            "Your PIN or password was not found. Please set up your credentials in Settings before locking."};
}

// A fingerprint or gesture lock that nothing could unlock: the message says what is missing.
AlertState<AppFeature::AlertAction> nothingCanUnlockAlert(std::string message) {
    return {"nothingCanUnlock",
            localized("error.lock_failed"),
            {{localized("alert.quit_locked.ok"), ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
            std::move(message)};
}

AlertState<AppFeature::AlertAction> refusedLockAlert(AppFeature::LockActivationFailureReason reason) {
    switch (reason) {
        case AppFeature::LockActivationFailureReason::credentialNotFound:
            break;
        case AppFeature::LockActivationFailureReason::fingerprintDisabled:
            return nothingCanUnlockAlert(localized("alert.cannot_lock.fingerprint_off"));
        case AppFeature::LockActivationFailureReason::noFingerprintReader:
            return nothingCanUnlockAlert(localized("alert.cannot_lock.no_fingerprint_reader"));
        case AppFeature::LockActivationFailureReason::gestureNeedsPIN:
            return nothingCanUnlockAlert(localized("alert.cannot_lock.gesture_needs_pin"));
    }
    return credentialNotFoundAlert();
}

const char* caseName(AppFeature::LockActivationFailureReason reason) {
    switch (reason) {
        case AppFeature::LockActivationFailureReason::credentialNotFound:
            return "credentialNotFound";
        case AppFeature::LockActivationFailureReason::fingerprintDisabled:
            return "fingerprintDisabled";
        case AppFeature::LockActivationFailureReason::noFingerprintReader:
            return "noFingerprintReader";
        case AppFeature::LockActivationFailureReason::gestureNeedsPIN:
            return "gestureNeedsPIN";
    }
    return "unknown";
}

// The way to the session help only where the session is what failed the lock: for input another program
// holds, grab-breaking keys or sleep prevention it would say something untrue of this session.
AlertState<AppFeature::AlertAction> lockFailedAlert(const SequenceError& error) {
    AlertState<AppFeature::AlertAction> alert{
        "lockFailed",
        localized("error.lock_failed"),
        {{localized("alert.quit_locked.ok"), ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
        error.description};
    if (error.permissionDenied) {
        alert.buttons.push_back({localized("alert.open_settings"), ButtonRole::none,
                                 AppFeature::AlertAction::openSystemSettings});
    }
    return alert;
}

Result<void, SequenceError> inputFailure(const EventTapError& error) {
    return Result<void, SequenceError>::failure(
        {error.description(), error.kind == EventTapError::Kind::permissionDenied});
}

// What the lock effect works on: copies taken when the lock was requested, and the services of that moment.
struct LockRequest {
    UnlockMethod method;
    bool sleepPreventionEnabled;
    SleepPreventionCondition sleepPreventionCondition;
    SleepPreventionDuration sleepPreventionDuration;
    std::uint64_t lockID;
    std::optional<AppFeature::CredentialDigests> cachedDigests;
};

struct LockServices {
    KeychainClient keychain;
    LocalAuthClient localAuth;
    EventTapClient eventTap;
    ScreenClient screen;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<UserDefaults> defaults;
};

// Why a lock may not start with what the keyring holds, and the line that says so; none when something
// can unlock it.
struct Refusal {
    AppFeature::LockActivationFailureReason reason;
    std::string line;
};

// The refusal that what the keyring holds decides, if any.
std::optional<Refusal> credentialRefusal(UnlockMethod method, const AppFeature::CredentialDigests& digests) {
    using Reason = AppFeature::LockActivationFailureReason;
    switch (method) {
        case UnlockMethod::pin:
            if (isMissingCredential(digests.pinHash)) {
                return Refusal{Reason::credentialNotFound,
                               "🔒 Cannot lock - credential for pin not found in Keychain"};
            }
            break;
        case UnlockMethod::password:
            if (isMissingCredential(digests.passwordHash)) {
                return Refusal{Reason::credentialNotFound,
                               "🔒 Cannot lock - credential for password not found in Keychain"};
            }
            break;
        case UnlockMethod::touchID:
            break;
        case UnlockMethod::gesture:
            // The gesture overlay unlocks through the PIN pad.
            if (isMissingCredential(digests.pinHash)) {
                return Refusal{Reason::gestureNeedsPIN,
                               "🔒 Cannot lock - gesture needs a PIN, none found in Keychain"};
            }
            break;
    }
    return std::nullopt;
}

// Nothing could unlock a fingerprint lock that is switched off or has no reader.
Task<std::optional<Refusal>> fingerprintRefusal(UnlockMethod method, const LockServices& services) {
    using Reason = AppFeature::LockActivationFailureReason;
    if (method != UnlockMethod::touchID) {
        co_return std::nullopt;
    }
    if (!services.defaults->boolean(defaultsKey::touchIDEnabled)) {
        co_return Refusal{Reason::fingerprintDisabled, "🔒 Cannot lock - touchID is not enabled"};
    }
    if (!co_await background([isAvailable = services.localAuth.isAvailable] { return isAvailable(); })) {
        co_return Refusal{Reason::noFingerprintReader, "🔒 Cannot lock - touchID is not available"};
    }
    co_return std::nullopt;
}

Task<> lockEffect(Send<Action> send, LockRequest request, LockServices services) {
    trace("lock effect started");
    // The digests kept ahead of the lock, unless there are none or they would refuse it: then the keyring
    // decides, as it holds now.
    std::optional<AppFeature::CredentialDigests> digests = std::move(request.cachedDigests);
    if (!digests || credentialRefusal(request.method, *digests)) {
        digests = co_await AppFeature::readCredentialDigests(services.keychain);
    }
    std::optional<Refusal> refused = credentialRefusal(request.method, *digests);
    if (!refused) {
        refused = co_await fingerprintRefusal(request.method, services);
    }
    if (refused) {
        fileLog(refused->line, FileLogLevel::error);
        send(AppFeature::lockActivationFailed{refused->reason});
        co_return;
    }
    // The lock is decided: the keyboard and the pointer are ours before anything of it shows. A lock screen
    // that looks complete while another program still reads the keys would be worse than none.
    auto held = co_await services.eventTap.holdInput();
    trace("input held");
    if (!held) {
        send(AppFeature::_lockCompleted{inputFailure(held.error()), request.lockID});
        co_return;
    }
    send(AppFeature::credentialsCached{digests->pinHash, digests->passwordHash, digests->pinLength});
    digests.reset();

    co_await services.clock->sleep(50ms);
    trace("overlay notification posted");
    services.notifications->post(notifications::showLockOverlay);
    trace("overlay notification handled");
    co_await services.clock->sleep(100ms);

    auto blocking = co_await services.eventTap.startBlocking();
    trace("input blocking started");
    if (!blocking) {
        send(AppFeature::_lockCompleted{inputFailure(blocking.error()), request.lockID});
        co_return;
    }
    if (request.sleepPreventionEnabled &&
        request.sleepPreventionCondition == SleepPreventionCondition::whileScreenLocked) {
        auto prevented = co_await services.screen.preventSleepWithDuration(request.sleepPreventionDuration);
        if (!prevented) {
            send(AppFeature::_lockCompleted{
                Result<void, SequenceError>::failure({prevented.error().description()}), request.lockID});
            co_return;
        }
    }
    send(AppFeature::_lockCompleted{Result<void, SequenceError>::success(), request.lockID});
}

// Undoes what a failed lock may have started; every error is ignored.
Task<> lockFailureCleanup(Send<Action> send, std::uint64_t lockID, EventTapClient eventTap,
                          ScreenClient screen, bool releaseSleep,
                          std::shared_ptr<NotificationCenter> notifications) {
    (void)co_await eventTap.stopBlocking();
    if (releaseSleep) {
        (void)co_await screen.allowSleep();
    }
    notifications->post(notifications::hideLockOverlay);
    send(AppFeature::_lockCleanupCompleted{lockID});
}

}  // namespace

Effect<Action> AppFeature::on(State& state, const lockRequested&) {
    trace("lock requested");
    if (state.isLocked || state.isLocking || state.isTerminating || state.isCheckingUnlockMethodsForLock) {
        return Effect<Action>::none();
    }
    if (state.isCleaningUp) {
        fileLog("🔒 Cannot lock - the previous lock is still being cleaned up", FileLogLevel::warning);
        return Effect<Action>::none();
    }
    if (!state.hasAccessibilityPermission) {
        fileLog("🔒 Cannot lock - accessibility permission not granted", FileLogLevel::warning);
        // A lock asked for by the hotkey must not go unanswered: say on screen why, and what to do.
        dependency<SystemSettingsClientKey>().openAccessibilitySettings();
        return Effect<Action>::none();
    }
    const bool grabsBreakable = dependency<InputCaptureClientKey>().keyboardCanBreakGrabs();
    trace("grab-breaking keys checked");
    if (grabsBreakable) {
        // Keys that end any grab would make the lock a pretence: refuse it and name the option to remove.
        fileLog("🔒 Cannot lock - keyboard map has grab-breaking keys (grab:break_actions)",
                FileLogLevel::warning);
        state.alert = AlertState<AlertAction>{
            "grabBreakingKeys",
            localized("error.lock_failed"),
            {{localized("alert.quit_locked.ok"), ButtonRole::cancel, AlertAction::dismissError}},
            localized("error.grab_break_actions")};
        return Effect<Action>::none();
    }
    if (!state.hasConfiguredUnlockMethod) {
        // What the last check found may be old (a keyring unlocked since): the lock waits for a new one,
        // which refuses it only if it finds no method either.
        state.isCheckingUnlockMethods = true;
        state.isCheckingUnlockMethodsForLock = true;
        return unlockMethodCheck(true);
    }
    if (state.isGeneratingReversedVideo) {
        state.pendingLockAfterGeneration = true;
        return Effect<Action>::none();
    }

    state.isLocking = true;
    state.unlockVerifiedWhileLocking = false;
    ++state.lockID;
    LockRequest request{state.settings.unlockMethod,
                        state.settings.sleepPreventionEnabled,
                        state.settings.sleepPreventionCondition,
                        state.settings.sleepPreventionDuration,
                        state.lockID,
                        state.credentialDigests};
    LockServices services{dependency<KeychainClientKey>(),  dependency<LocalAuthClientKey>(),
                          dependency<EventTapClientKey>(),  dependency<ScreenClientKey>(),
                          dependency<ContinuousClockKey>(), dependency<NotificationCenterKey>(),
                          dependency<UserDefaultsKey>()};
    return Effect<Action>::run([request, services = std::move(services)](Send<Action> send) {
        return lockEffect(std::move(send), request, services);
    });
}

Effect<Action> AppFeature::on(State& state, const cancelPendingLock&) {
    state.pendingLockAfterGeneration = false;
    return Effect<Action>::none();
}

Effect<Action> AppFeature::on(State& state, const credentialsCached& action) {
    trace("credentials cached");
    state.cachedPINHash = action.pinHash;
    state.cachedPasswordHash = action.passwordHash;
    state.cachedPINLength = action.pinLength;
    state.attemptLimiter = std::make_shared<UnlockAttemptLimiter>();
    return Effect<Action>::none();
}

Effect<Action> AppFeature::on(State& state, const lockActivationFailed& action) {
    state.isLocking = false;
    fileLog(std::string("🔒 Lock activation failed: ") + caseName(action.reason), FileLogLevel::error);
    state.alert = refusedLockAlert(action.reason);
    return Effect<Action>::none();
}

Effect<Action> AppFeature::on(State& state, const _lockCompleted& action) {
    if (!state.isLocking || action.lockID != state.lockID) {
        return Effect<Action>::none();  // a result of an earlier lock
    }
    state.isLocking = false;

    if (action.result.ok()) {
        trace("lock completed");
        state.isLocked = true;
        state.lockStartTime = dependency<DateKey>()();
        state.remainingTime = remainingTimeFor(state.settings.lockDuration);
        state.eventTapCheckCounter = 0;

        const UnlockMethod method = state.settings.unlockMethod;
        const bool noDigest = (method == UnlockMethod::pin && isMissing(state.cachedPINHash)) ||
                              (method == UnlockMethod::password && isMissing(state.cachedPasswordHash));
        if (noDigest) {
            fileLog("🚨 FAIL-SAFE: No cached credentials for " + std::string(rawValue(method)) +
                        " - auto-unlocking to prevent user lockout",
                    FileLogLevel::error);
            return Effect<Action>::send(unlockSucceeded{});
        }
        if (std::exchange(state.unlockVerifiedWhileLocking, false)) {
            return Effect<Action>::send(unlockSucceeded{});
        }
        return Effect<Action>::none();
    }

    state.unlockVerifiedWhileLocking = false;
    state.isLocked = false;
    state.lockStartTime.reset();
    state.remainingTime.reset();
    state.idleSeconds = 0;
    state.cachedPINHash.reset();
    state.cachedPasswordHash.reset();
    state.cachedPINLength = 4;
    state.attemptLimiter.reset();
    state.alert = lockFailedAlert(action.result.error());

    const bool releaseSleep =
        state.settings.sleepPreventionCondition == SleepPreventionCondition::whileScreenLocked;
    state.isCleaningUp = true;
    auto eventTap = dependency<EventTapClientKey>();
    auto screen = dependency<ScreenClientKey>();
    auto notifications = dependency<NotificationCenterKey>();
    return Effect<Action>::run(
        [lockID = state.lockID, eventTap, screen, releaseSleep, notifications](Send<Action> send) {
            return lockFailureCleanup(std::move(send), lockID, eventTap, screen, releaseSleep, notifications);
        });
}

Effect<Action> AppFeature::on(State& state, const _lockCleanupCompleted& action) {
    if (action.lockID == state.lockID) {
        state.isCleaningUp = false;
    }
    return Effect<Action>::none();
}

Effect<Action> AppFeature::on(State& state, const unlockRequested&) {
    // While the unlock sequence runs the lock is ending: a sheet presented now would outlive it. A sheet
    // already shown stays, with what the user entered in it: every swallowed click asks again.
    if (!state.isLocked || state.isUnlocking || state.unlock) {
        return Effect<Action>::none();
    }
    const bool touchIDEnabled = dependency<UserDefaultsKey>()->boolean(defaultsKey::touchIDEnabled);
    state.unlock =
        UnlockFeature::make(state.settings.unlockMethod, state.cachedPINLength, state.cachedPINHash,
                            state.cachedPasswordHash, touchIDEnabled, state.attemptLimiter);
    // The sheet opens on the lock's failed attempts and running cooldown, not on a count of its own.
    return Effect<Action>::send(
        unlock{PresentationAction<UnlockFeature::Action>::presented(UnlockFeature::onAppear{})});
}

}  // namespace lumenvale
