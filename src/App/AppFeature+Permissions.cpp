/*
 * Tracks accessibility permission, validates keyring and fingerprint access, and checks which
 * unlock methods are configured, all as action handlers that update state and return effects. Two
 * readings feed permissionStatusChanged: checkPermission asks the event tap, and a 2-second
 * polling loop asks input capture whether the process is trusted. permissionStatusChanged stops
 * the polling once permission arrives and restarts it on revocation. unlockMethodCheck serves both
 * the settings check and the lock path, and its forLock flag picks which result action comes back.
 */
#include <chrono>
#include <functional>
#include <memory>

#include "App/AppFeature.h"
#include "Clients/EventTapClient.h"
#include "Clients/InputCaptureClient.h"
#include "Clients/KeychainClient.h"
#include "Clients/LocalAuthClient.h"
#include "Clients/SystemSettingsClient.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AppNotifications.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"
#include "Services/UserDefaults.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using Action = AppFeature::Action;

// The fingerprint service may block on the system bus: ask it off the main thread.
Task<bool> fingerprintAvailable(std::function<bool()> isAvailable) {
    co_return co_await background([isAvailable = std::move(isAvailable)] { return isAvailable(); });
}

}  // namespace

Effect<AppFeature::Action> AppFeature::on(State&, const checkPermission&) {
    // Only the authorized status counts; every other status reports false.
    const bool granted =
        dependency<EventTapClientKey>().permissionStatus() == EventTapClient::PermissionStatus::authorized;
    return Effect<Action>::send(permissionStatusChanged{granted});
}

Effect<AppFeature::Action> AppFeature::on(State&, const requestPermission&) {
    dependency<EventTapClientKey>().requestPermission();
    // The request returns no result, so the status is read again one second later through
    // checkPermission.
    return Effect<Action>::run([clock = dependency<ContinuousClockKey>()](Send<Action> send) -> Task<> {
        co_await clock->sleep(1s);
        co_await send(checkPermission{});
    });
}

Effect<AppFeature::Action> AppFeature::on(State&, const openSystemSettings&) {
    dependency<SystemSettingsClientKey>().openAccessibilitySettings();
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::on(State& state, const startAccessibilityPolling&) {
    // Already permitted: there is nothing to watch for, and no loop is started.
    if (state.hasAccessibilityPermission) {
        return Effect<Action>::none();
    }
    return Effect<Action>::run([clock = dependency<ContinuousClockKey>()](Send<Action> send) -> Task<> {
               auto timer = clock->timer(2s);
               // The loop never ends on its own; only cancelling CancelID::accessibilityPolling
               // stops it.
               while (true) {
                   co_await timer.next();
                   co_await send(accessibilityPollingTick{});
               }
           })
        .cancellable(CancelID::accessibilityPolling, true);
}

Effect<AppFeature::Action> AppFeature::on(State& state, const accessibilityPollingTick&) {
    const bool trusted = dependency<InputCaptureClientKey>().isTrusted();
    // Sending only on a change keeps a steady state from reaching permissionStatusChanged every
    // two seconds.
    if (trusted == state.hasAccessibilityPermission) {
        return Effect<Action>::none();
    }
    return Effect<Action>::send(permissionStatusChanged{trusted});
}

Effect<AppFeature::Action> AppFeature::on(State& state, const permissionStatusChanged& action) {
    const bool hadPermission = state.hasAccessibilityPermission;
    state.hasAccessibilityPermission = action.granted;
    // A repeated report changes nothing and posts nothing; for example, true after true returns no
    // effect, while false after true logs, restarts polling and posts.
    if (action.granted == hadPermission) {
        return Effect<Action>::none();
    }
    if (action.granted) {
        // Permission arrived, so the polling loop is no longer needed.
        return Effect<Action>::merge(Effect<Action>::cancel(CancelID::accessibilityPolling),
                                     post(notifications::accessibilityPermissionChanged));
    }
    fileLog("⚠️ Accessibility permission revoked", FileLogLevel::warning);
    return Effect<Action>::merge(Effect<Action>::send(startAccessibilityPolling{}),
                                 post(notifications::accessibilityPermissionChanged));
}

Effect<AppFeature::Action> AppFeature::on(State& state, const validateAllPermissions&) {
    // Cleared again only by permissionsValidationCompleted.
    state.isValidatingPermissions = true;
    return Effect<Action>::run([keychain = dependency<KeychainClientKey>(),
                                localAuth = dependency<LocalAuthClientKey>()](Send<Action> send) -> Task<> {
        // A real round trip through the keyring, so that a failure here means something.
        const bool keychainWorks = co_await keychain.validateAccess();
        // The fingerprint check runs on a background thread through fingerprintAvailable, after
        // the keyring round trip finishes.
        const bool touchID = co_await fingerprintAvailable(localAuth.isAvailable);
        co_await send(permissionsValidationCompleted{keychainWorks, touchID});
    });
}

Effect<AppFeature::Action> AppFeature::on(State& state, const permissionsValidationCompleted& action) {
    state.isValidatingPermissions = false;
    state.keychainAccessVerified = action.keychain;
    state.touchIDAvailable = action.touchID;
    // Stays true after the first completed validation, whatever its results.
    state.permissionsValidated = true;
    if (!action.keychain) {
        fileLog("🔐 Keychain access validation FAILED - unlock may not work", FileLogLevel::error);
    }
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::unlockMethodCheck(bool forLock) {
    // The lookups run one after another inside the effect; forLock true answers with
    // _unlockMethodsCheckedForLock, false with unlockMethodConfigurationChecked, and both carry
    // the same three flags.
    return Effect<Action>::run(
        [keychain = dependency<KeychainClientKey>(), localAuth = dependency<LocalAuthClientKey>(),
         defaults = dependency<UserDefaultsKey>(), forLock](Send<Action> send) -> Task<> {
            const bool hasPIN = co_await keychain.exists("pin");
            const bool hasPassword = co_await keychain.exists("password");
            bool hasTouchID = false;
            // Fingerprint counts only when the defaults store exists and the user enabled it, and
            // then only if the service reports it available; otherwise it stays false without
            // asking.
            if (defaults && defaults->boolean(defaultsKey::touchIDEnabled)) {
                hasTouchID = co_await fingerprintAvailable(localAuth.isAvailable);
            }
            if (forLock) {
                co_await send(_unlockMethodsCheckedForLock{hasPIN, hasPassword, hasTouchID});
            } else {
                co_await send(unlockMethodConfigurationChecked{hasPIN, hasPassword, hasTouchID});
            }
        });
}

Effect<AppFeature::Action> AppFeature::on(State& state, const checkUnlockMethodConfiguration&) {
    state.isCheckingUnlockMethods = true;
    return unlockMethodCheck(false);
}

Effect<AppFeature::Action> AppFeature::on(State& state, const unlockMethodConfigurationChecked& action) {
    state.isCheckingUnlockMethods = false;
    // Any one of the three methods is enough; all false leaves nothing to unlock with.
    state.hasConfiguredUnlockMethod = action.hasPIN || action.hasPassword || action.hasTouchID;
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::on(State& state, const _unlockMethodsCheckedForLock& action) {
    // Both in-progress flags are cleared, since this answer ends the check started for the lock.
    state.isCheckingUnlockMethodsForLock = false;
    state.isCheckingUnlockMethods = false;
    state.hasConfiguredUnlockMethod = action.hasPIN || action.hasPassword || action.hasTouchID;
    if (state.hasConfiguredUnlockMethod) {
        return Effect<Action>::send(lockRequested{});  // every check of the request runs again
    }
    fileLog("🔒 Cannot lock - no unlock method configured", FileLogLevel::warning);
    // The settings window says what is missing: the first PIN set-up, or the keyring service to install.
    state.alert = AlertState<AlertAction>{
        "noUnlockMethod",
        "Cannot Lock Screen",
        {{"OK", ButtonRole::cancel, AlertAction::dismissError},
         {localized("alert.open_settings"), ButtonRole::none, AlertAction::openSettings}},
        "Please configure a PIN, Password, or enable fingerprint unlock before locking the screen."};
    // The alert waits for the user; no lock follows.
    return Effect<Action>::none();
}

}  // namespace lumenvale
