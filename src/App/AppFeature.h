#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Clients/KeychainClient.h"
#include "Features/Unlock/UnlockFeature.h"
#include "Models/SettingsState.h"
#include "Models/VideoDisplayMode.h"
#include "Models/VideoLoopType.h"
#include "Runtime/AlertState.h"
#include "Runtime/Effect.h"
#include "Runtime/Presentation.h"
#include "Runtime/Result.h"
#include "Services/AppNotifications.h"
#include "Services/BackgroundFileCheck.h"

namespace lumenvale {

// The error of a step of the lock or unlock sequence, carried by its completion as the description the
// alert and the log show. `permissionDenied`: the session allows no input capture, which only the session
// help mends; any other failure it would not help with.
struct SequenceError {
    std::string description;
    bool permissionDenied = false;
    bool operator==(const SequenceError&) const = default;
};

// The one root state machine: lock and unlock sequences with their fail-safes, the one-second tick,
// start-up, permissions, settings, background video and log export.
struct AppFeature {
    // openSettings: the program's own settings window, which the menu opens; the root only dismisses.
    enum class AlertAction { dismissError, openSystemSettings, openSettings };
    // Why a lock was refused before it started: the credential of the PIN or password method is missing,
    // or nothing could unlock a fingerprint or gesture lock.
    enum class LockActivationFailureReason {
        credentialNotFound,
        fingerprintDisabled,
        noFingerprintReader,
        gestureNeedsPIN
    };
    // In-process notifications of the lock and unlock sequences; the menu shows and hides the overlays.

    // autoDim: the fades of auto-dim, which end when the lock ends. credentialDigests: a read of the
    // digests, which a newer one replaces.
    enum class CancelID { accessibilityPolling, autoDim, credentialDigests };

    // What the keyring holds of the PIN and the password, as a lock keeps it: the digests of what was found
    // (none where nothing was) and the PIN's length (4 without a PIN). Secrets: never printed.
    struct CredentialDigests {
        std::optional<std::string> pinHash;
        std::optional<std::string> passwordHash;
        std::int64_t pinLength = 4;
        bool operator==(const CredentialDigests&) const = default;
    };

    struct State {
        bool isLocked = false;
        std::optional<std::chrono::system_clock::time_point> lockStartTime;
        SettingsState settings;
        std::optional<double> remainingTime;
        std::optional<float> originalBrightness;
        bool isScreenDimmed = false;
        std::int64_t idleSeconds = 0;
        std::int64_t eventTapCheckCounter = 0;
        bool hasAccessibilityPermission = false;
        bool keychainAccessVerified = false;
        bool touchIDAvailable = false;
        bool permissionsValidated = false;
        bool isValidatingPermissions = false;
        std::optional<std::string> cachedPINHash;
        std::optional<std::string> cachedPasswordHash;
        std::int64_t cachedPINLength = 4;
        // The digests kept ahead of the lock, read at start and again after every change of the PIN or
        // the password made through the program, so that a lock need not wait for the keyring; none until
        // read, and from a change until read again. A lock finds the keyring itself when there are none, or
        // when they would refuse it.
        std::optional<CredentialDigests> credentialDigests;
        // The failed unlock attempts of this lock, shared by every unlock store of it (the overlay panel's
        // and the sheet's): made with the digests, forgotten with them. Compared by identity.
        std::shared_ptr<UnlockAttemptLimiter> attemptLimiter;
        bool hasConfiguredUnlockMethod = false;
        bool isCheckingUnlockMethods = true;
        // A lock asked for while no unlock method was known waits for a check of the keyring of its own: a
        // keyring unlocked since the last check may hold one.
        bool isCheckingUnlockMethodsForLock = false;
        bool isGeneratingReversedVideo = false;
        double reversedVideoProgress = 0;
        bool reversedVideoReady = false;
        // The name of the file the stored background was copied from (BackgroundVideoName); none when it is
        // not known, and the copy's own name shows.
        std::optional<std::string> backgroundVideoName;
        bool pendingLockAfterGeneration = false;
        bool isUnlocking = false;
        bool unlockRecoveryAttempted = false;
        PresentationState<UnlockFeature::State> unlock;
        PresentationState<AlertState<AlertAction>> alert;

        // onAppear has started the start-up sequence; it runs once per process.
        bool hasAppeared = false;
        // The lock the sequences work for: every lock that starts gets a new id, and the results its
        // effects send carry it, so that a late result of an earlier lock cannot act on a later one.
        std::uint64_t lockID = 0;
        // A lock is being set up (the lock effect runs); a second request meanwhile starts nothing.
        bool isLocking = false;
        // The lock screen takes input from before the lock is complete: a right entry made meanwhile
        // unlocks as soon as the lock is.
        bool unlockVerifiedWhileLocking = false;
        // The clean-up after a lock that failed, was interrupted or was forced to end still runs (it stops
        // blocking, releases sleep, brings the brightness back, closes the overlays). No new lock starts
        // before it has ended: its late steps would undo the new lock's grab, sleep prevention and overlays.
        bool isCleaningUp = false;
        // The brightness the first fade of this lock started from, known before the fade ends, so that an
        // unlock that interrupts the fade can bring it back.
        std::optional<float> fadeStartBrightness;
        // A signal asked the process to end: its clean-up runs and no lock starts any more. Once the
        // clean-up is done the process may end.
        bool isTerminating = false;
        bool isReadyToQuit = false;

        // The state of a new store: loads the settings record and asks the input-capture check once.
        static State initial();

        double lockedDuration(std::chrono::system_clock::time_point now) const;
        std::optional<std::string> autoUnlockRemainingText() const;
        bool canLock() const;

        bool operator==(const State&) const = default;
    };

    // Actions, named as the menu, the settings window and the feature's own effects send them.
    struct lockActivationFailed {
        LockActivationFailureReason reason = LockActivationFailureReason::credentialNotFound;
        bool operator==(const lockActivationFailed&) const = default;
    };
    struct screenDimmed {
        float originalBrightness = 0;
        std::uint64_t lockID = 0;
        bool operator==(const screenDimmed&) const = default;
    };
    // Sent by a fade before its first step, with the brightness it starts from.
    struct _screenDimmingStarted {
        float originalBrightness = 0;
        std::uint64_t lockID = 0;
        bool operator==(const _screenDimmingStarted&) const = default;
    };
    struct settingsChanged {
        SettingsState settings;
        bool operator==(const settingsChanged&) const = default;
    };
    struct videoSelected {
        std::optional<std::filesystem::path> url;
        // The name of the file the user chose; none keeps the one known (the stored copy chosen again).
        std::optional<std::string> chosenName;
        bool operator==(const videoSelected&) const = default;
    };
    struct videoEnabledToggled {
        bool enabled = false;
        bool operator==(const videoEnabledToggled&) const = default;
    };
    struct videoDisplayModeChanged {
        VideoDisplayMode mode = VideoDisplayMode::eachMonitorFullscreen;
        bool operator==(const videoDisplayModeChanged&) const = default;
    };
    struct videoLoopTypeChanged {
        VideoLoopType type = VideoLoopType::normal;
        bool operator==(const videoLoopTypeChanged&) const = default;
    };
    struct videoOpacityChanged {
        double opacity = 0;
        bool operator==(const videoOpacityChanged&) const = default;
    };
    struct reversedVideoGenerationProgress {
        double progress = 0;
        bool operator==(const reversedVideoGenerationProgress&) const = default;
    };
    struct reversedVideoGenerationCompleted {
        bool success = false;
        bool operator==(const reversedVideoGenerationCompleted&) const = default;
    };
    struct lockScreenColorOpacityChanged {
        double opacity = 0;
        bool operator==(const lockScreenColorOpacityChanged&) const = default;
    };
    struct lockScreenVideoOpacityChanged {
        double opacity = 0;
        bool operator==(const lockScreenVideoOpacityChanged&) const = default;
    };
    struct launchAtLoginToggled {
        bool enabled = false;
        bool operator==(const launchAtLoginToggled&) const = default;
    };
    struct permissionStatusChanged {
        bool granted = false;
        bool operator==(const permissionStatusChanged&) const = default;
    };
    struct unlockMethodConfigurationChecked {
        bool hasPIN = false;
        bool hasPassword = false;
        bool hasTouchID = false;
        bool operator==(const unlockMethodConfigurationChecked&) const = default;
    };
    // The check a lock waits for, when it was asked for while no unlock method was known.
    struct _unlockMethodsCheckedForLock {
        bool hasPIN = false;
        bool hasPassword = false;
        bool hasTouchID = false;
        bool operator==(const _unlockMethodsCheckedForLock&) const = default;
    };
    struct permissionsValidationCompleted {
        bool keychain = false;
        bool touchID = false;
        bool operator==(const permissionsValidationCompleted&) const = default;
    };
    // Digests are secrets: never print them (test printers included).
    struct credentialsCached {
        std::optional<std::string> pinHash;
        std::optional<std::string> passwordHash;
        std::int64_t pinLength = 4;
        bool operator==(const credentialsCached&) const = default;
    };
    struct _credentialDigestsRead {
        CredentialDigests digests;
        bool operator==(const _credentialDigestsRead&) const = default;
    };
    struct _lockCompleted {
        Result<void, SequenceError> result;
        std::uint64_t lockID = 0;
        bool operator==(const _lockCompleted&) const = default;
    };
    // Sent by the clean-up effects when their last step is done.
    // The chosen file cannot be shown; the stored background stays.
    struct _videoFileRefused {
        std::string fileName;
        BackgroundFileCheck::Problem problem = BackgroundFileCheck::Problem::notAVideo;
        bool operator==(const _videoFileRefused&) const = default;
    };
    struct _lockCleanupCompleted {
        std::uint64_t lockID = 0;
        bool operator==(const _lockCleanupCompleted&) const = default;
    };
    struct _unlockCompleted {
        Result<void, SequenceError> result;
        std::uint64_t lockID = 0;
        bool operator==(const _unlockCompleted&) const = default;
    };
    // The session ends the process (logout, shutdown) or the user interrupts it: a lock ends, and what it
    // or the start-up set up is undone, before the process goes.
    struct terminationRequested {
        std::string signalName;  // "SIGTERM", …
        bool operator==(const terminationRequested&) const = default;
    };
    struct unlock {
        PresentationAction<UnlockFeature::Action> action;
        bool operator==(const unlock&) const = default;
    };
    struct alert {
        PresentationAction<AlertAction> action;
        bool operator==(const alert&) const = default;
    };
#define LUMENVALE_EMPTY_ACTION(name)                  \
    struct name {                                     \
        bool operator==(const name&) const = default; \
    }
    LUMENVALE_EMPTY_ACTION(onAppear);
    LUMENVALE_EMPTY_ACTION(onAppBecameActive);
    LUMENVALE_EMPTY_ACTION(timerTick);
    LUMENVALE_EMPTY_ACTION(lockRequested);
    LUMENVALE_EMPTY_ACTION(unlockRequested);
    LUMENVALE_EMPTY_ACTION(unlockSucceeded);
    LUMENVALE_EMPTY_ACTION(emergencyUnlock);
    LUMENVALE_EMPTY_ACTION(eventTapHealthCheck);
    LUMENVALE_EMPTY_ACTION(eventTapBecameInactive);
    LUMENVALE_EMPTY_ACTION(selectVideoButtonTapped);
    LUMENVALE_EMPTY_ACTION(removeVideoTapped);
    LUMENVALE_EMPTY_ACTION(cancelPendingLock);
    LUMENVALE_EMPTY_ACTION(checkPermission);
    LUMENVALE_EMPTY_ACTION(requestPermission);
    LUMENVALE_EMPTY_ACTION(openSystemSettings);
    LUMENVALE_EMPTY_ACTION(startAccessibilityPolling);
    LUMENVALE_EMPTY_ACTION(accessibilityPollingTick);
    LUMENVALE_EMPTY_ACTION(checkUnlockMethodConfiguration);
    LUMENVALE_EMPTY_ACTION(refreshCredentialDigests);
    LUMENVALE_EMPTY_ACTION(validateAllPermissions);
    LUMENVALE_EMPTY_ACTION(exportLogsButtonTapped);
    LUMENVALE_EMPTY_ACTION(_exportLogsFailed);
    LUMENVALE_EMPTY_ACTION(_terminationCleanupCompleted);
#undef LUMENVALE_EMPTY_ACTION

    using Action = std::variant<
        lockActivationFailed, screenDimmed, settingsChanged, videoSelected, videoEnabledToggled,
        videoDisplayModeChanged, videoLoopTypeChanged, videoOpacityChanged, reversedVideoGenerationProgress,
        reversedVideoGenerationCompleted, lockScreenColorOpacityChanged, lockScreenVideoOpacityChanged,
        launchAtLoginToggled, permissionStatusChanged, unlockMethodConfigurationChecked,
        permissionsValidationCompleted, credentialsCached, _lockCompleted, _unlockCompleted, unlock, alert,
        onAppear, onAppBecameActive, timerTick, lockRequested, unlockRequested, unlockSucceeded,
        emergencyUnlock, eventTapHealthCheck, eventTapBecameInactive, selectVideoButtonTapped,
        removeVideoTapped, cancelPendingLock, checkPermission, requestPermission, openSystemSettings,
        startAccessibilityPolling, accessibilityPollingTick, checkUnlockMethodConfiguration,
        validateAllPermissions, exportLogsButtonTapped, _exportLogsFailed, _screenDimmingStarted,
        _lockCleanupCompleted, terminationRequested, _terminationCleanupCompleted, _videoFileRefused,
        refreshCredentialDigests, _credentialDigestsRead, _unlockMethodsCheckedForLock>;

    UnlockFeature unlockFeature;

    // The composition: the reduce step, the alert, then the presented unlock child.
    Effect<Action> reduce(State& state, const Action& action);

    // Reads the PIN and the password with the keyring's non-throwing read and keeps only their digests.
    static Task<CredentialDigests> readCredentialDigests(KeychainClient keychain);

private:
    Effect<Action> reduceSelf(State& state, const Action& action);

    // One handler per action, grouped by the file that defines them.
    // AppFeature.cpp (composition, alert)
    Effect<Action> on(State& state, const alert& action);
    // Posts `name` on the in-process notification centre right after the reduction, on the main thread.
    static Effect<Action> post(std::string name);
    // AppFeature+Lock.cpp
    Effect<Action> on(State& state, const lockRequested& action);
    Effect<Action> on(State& state, const cancelPendingLock& action);
    Effect<Action> on(State& state, const credentialsCached& action);
    Effect<Action> on(State& state, const lockActivationFailed& action);
    Effect<Action> on(State& state, const _lockCompleted& action);
    Effect<Action> on(State& state, const unlockRequested& action);
    Effect<Action> on(State& state, const _lockCleanupCompleted& action);
    // AppFeature+CredentialDigests.cpp
    Effect<Action> on(State& state, const refreshCredentialDigests& action);
    Effect<Action> on(State& state, const _credentialDigestsRead& action);
    // AppFeature+Unlock.cpp
    Effect<Action> on(State& state, const unlock& action);
    Effect<Action> on(State& state, const unlockSucceeded& action);
    Effect<Action> on(State& state, const emergencyUnlock& action);
    Effect<Action> on(State& state, const _unlockCompleted& action);
    Effect<Action> on(State& state, const eventTapBecameInactive& action);
    Effect<Action> on(State& state, const terminationRequested& action);
    Effect<Action> on(State& state, const _terminationCleanupCompleted& action);
    // Starts the unlock sequence: marks it running, ends a running fade, runs the unlock effect.
    Effect<Action> startUnlockSequence(State& state);
    // AppFeature+Tick.cpp
    Effect<Action> on(State& state, const timerTick& action);
    Effect<Action> on(State& state, const screenDimmed& action);
    Effect<Action> on(State& state, const eventTapHealthCheck& action);
    Effect<Action> on(State& state, const _screenDimmingStarted& action);
    // AppFeature+Startup.cpp
    Effect<Action> on(State& state, const onAppear& action);
    Effect<Action> on(State& state, const onAppBecameActive& action);
    // AppFeature+Permissions.cpp
    Effect<Action> on(State& state, const checkPermission& action);
    Effect<Action> on(State& state, const requestPermission& action);
    Effect<Action> on(State& state, const openSystemSettings& action);
    Effect<Action> on(State& state, const startAccessibilityPolling& action);
    Effect<Action> on(State& state, const accessibilityPollingTick& action);
    Effect<Action> on(State& state, const permissionStatusChanged& action);
    Effect<Action> on(State& state, const validateAllPermissions& action);
    Effect<Action> on(State& state, const permissionsValidationCompleted& action);
    Effect<Action> on(State& state, const checkUnlockMethodConfiguration& action);
    Effect<Action> on(State& state, const unlockMethodConfigurationChecked& action);
    Effect<Action> on(State& state, const _unlockMethodsCheckedForLock& action);
    // Asks the keyring and the fingerprint switch which unlock methods are configured; the answer comes as
    // unlockMethodConfigurationChecked, or as _unlockMethodsCheckedForLock for a lock that waits for it.
    static Effect<Action> unlockMethodCheck(bool forLock);
    // AppFeature+Settings.cpp
    Effect<Action> on(State& state, const settingsChanged& action);
    Effect<Action> on(State& state, const lockScreenColorOpacityChanged& action);
    Effect<Action> on(State& state, const lockScreenVideoOpacityChanged& action);
    Effect<Action> on(State& state, const launchAtLoginToggled& action);
    // AppFeature+Video.cpp
    Effect<Action> on(State& state, const selectVideoButtonTapped& action);
    Effect<Action> on(State& state, const videoSelected& action);
    Effect<Action> on(State& state, const _videoFileRefused& action);
    Effect<Action> on(State& state, const removeVideoTapped& action);
    Effect<Action> on(State& state, const videoEnabledToggled& action);
    Effect<Action> on(State& state, const videoDisplayModeChanged& action);
    Effect<Action> on(State& state, const videoLoopTypeChanged& action);
    Effect<Action> on(State& state, const videoOpacityChanged& action);
    Effect<Action> on(State& state, const reversedVideoGenerationProgress& action);
    Effect<Action> on(State& state, const reversedVideoGenerationCompleted& action);
    // Start-up's check of the stored background: a file that is gone or unreadable is forgotten (and
    // removed when it is our own copy); the record is saved then.
    static void checkStoredVideo(SettingsState& settings);
    // Makes the reversed copy of `source`, reporting progress, and ends with its completion.
    static Effect<Action> reversedVideoGeneration(std::filesystem::path source);
    // AppFeature+Logs.cpp
    Effect<Action> on(State& state, const exportLogsButtonTapped& action);
    Effect<Action> on(State& state, const _exportLogsFailed& action);
};

// Printers for test failures: useful fields, never a digest or what the user typed ("<set>" / "<none>").
void PrintTo(const AppFeature::State& state, std::ostream* out);
void PrintTo(const AppFeature::credentialsCached& action, std::ostream* out);
void PrintTo(const AppFeature::_credentialDigestsRead& action, std::ostream* out);
void PrintTo(const AppFeature::_lockCompleted& action, std::ostream* out);
void PrintTo(const AppFeature::_unlockCompleted& action, std::ostream* out);
void PrintTo(const AppFeature::_lockCleanupCompleted& action, std::ostream* out);
void PrintTo(const AppFeature::_videoFileRefused& action, std::ostream* out);
void PrintTo(const AppFeature::screenDimmed& action, std::ostream* out);
void PrintTo(const AppFeature::_screenDimmingStarted& action, std::ostream* out);
void PrintTo(const AppFeature::unlock& action, std::ostream* out);
void PrintTo(const AppFeature::alert& action, std::ostream* out);

}  // namespace lumenvale
