/*
 * Printers for test failures of the root state and of the actions that carry digests, results, ids
 * or child payloads. `presence` shows secrets as markers, `printOptional` shows plain optionals,
 * and `printResult` shows sequence results. The state printer joins these with the flags and part
 * of the settings, and hands the unlock child to that child's own printer. Each printer writes one
 * line of name=value pairs, so a failing comparison shows which field differs.
 */
#include <ostream>
#include <string>

#include "App/AppFeature.h"
#include "Models/RawValueEnum.h"

namespace lumenvale {
namespace {

const char* presence(const std::optional<std::string>& secret) {
    return secret ? "<set>" : "<none>";
}

template <class T>
void printOptional(std::ostream* out, const std::optional<T>& value) {
    if (value) {
        *out << *value;
    } else {
        *out << "none";
    }
}

void printResult(std::ostream* out, const Result<void, SequenceError>& result) {
    // A success prints success; a failure with description "no grab" and permissionDenied set
    // prints failure(no grab, permission denied).
    if (result.ok()) {
        *out << "success";
    } else {
        *out << "failure(" << result.error().description
             << (result.error().permissionDenied ? ", permission denied)" : ")");
    }
}

}  // namespace

// Fields print in a fixed order, and the time point shows only its presence. attemptLimiter prints
// its pointer value, in line with its comparison by identity, so two states sharing one limiter
// show the same address.
void PrintTo(const AppFeature::State& s, std::ostream* out) {
    *out << "{hasAppeared=" << s.hasAppeared << " isLocked=" << s.isLocked << " isLocking=" << s.isLocking
         << " unlockVerifiedWhileLocking=" << s.unlockVerifiedWhileLocking
         << " isCleaningUp=" << s.isCleaningUp << " lockID=" << s.lockID
         << " lockStartTime=" << (s.lockStartTime ? "<set>" : "none") << " remainingTime=";
    printOptional(out, s.remainingTime);
    *out << " isUnlocking=" << s.isUnlocking << " unlockRecoveryAttempted=" << s.unlockRecoveryAttempted
         << " isScreenDimmed=" << s.isScreenDimmed << " originalBrightness=";
    // Brightness values print as raw floats, or none while unset.
    printOptional(out, s.originalBrightness);
    *out << " fadeStartBrightness=";
    printOptional(out, s.fadeStartBrightness);
    *out << " idleSeconds=" << s.idleSeconds << " eventTapCheckCounter=" << s.eventTapCheckCounter
         << " cachedPINHash=" << presence(s.cachedPINHash)
         << " cachedPasswordHash=" << presence(s.cachedPasswordHash)
         << " cachedPINLength=" << s.cachedPINLength
         << " credentialDigests=" << (s.credentialDigests ? "<set>" : "none")
         << " attemptLimiter=" << s.attemptLimiter.get()
         << " hasAccessibilityPermission=" << s.hasAccessibilityPermission
         << " hasConfiguredUnlockMethod=" << s.hasConfiguredUnlockMethod
         << " isCheckingUnlockMethods=" << s.isCheckingUnlockMethods
         << " isCheckingUnlockMethodsForLock=" << s.isCheckingUnlockMethodsForLock
         << " keychainAccessVerified=" << s.keychainAccessVerified
         << " touchIDAvailable=" << s.touchIDAvailable << " permissionsValidated=" << s.permissionsValidated
         << " isValidatingPermissions=" << s.isValidatingPermissions
         << " isGeneratingReversedVideo=" << s.isGeneratingReversedVideo
         << " reversedVideoProgress=" << s.reversedVideoProgress
         << " reversedVideoReady=" << s.reversedVideoReady
         << " pendingLockAfterGeneration=" << s.pendingLockAfterGeneration
         << " isTerminating=" << s.isTerminating << " isReadyToQuit=" << s.isReadyToQuit
         << " settings={unlockMethod=" << rawValue(s.settings.unlockMethod)
         << " lockDuration=" << rawValue(s.settings.lockDuration)
         << " sleepPrevention=" << s.settings.sleepPreventionEnabled << "/"
         << rawValue(s.settings.sleepPreventionCondition) << "/"
         << rawValue(s.settings.sleepPreventionDuration) << " autoDim=" << s.settings.autoDimEnabled << "/"
         << s.settings.autoDimMinutes << " emergencyHotkeyEnabled=" << s.settings.emergencyHotkeyEnabled
         << " videoEnabled=" << s.settings.videoEnabled << " launchAtLogin=" << s.settings.launchAtLogin
         << " …} unlock=";
    // The settings above list only some fields and end with an ellipsis; a presented unlock child
    // prints through its own overload.
    if (s.unlock) {
        PrintTo(*s.unlock, out);
    } else {
        *out << "none";
    }
    *out << " alert=" << (s.alert ? s.alert->id : std::string("none")) << "}";
}

// Digest fields print only their presence, and the PIN length prints as its number.
void PrintTo(const AppFeature::credentialsCached& a, std::ostream* out) {
    *out << "credentialsCached{pinHash=" << presence(a.pinHash)
         << " passwordHash=" << presence(a.passwordHash) << " pinLength=" << a.pinLength << "}";
}

void PrintTo(const AppFeature::_credentialDigestsRead& a, std::ostream* out) {
    *out << "_credentialDigestsRead{pinHash=" << presence(a.digests.pinHash)
         << " passwordHash=" << presence(a.digests.passwordHash) << " pinLength=" << a.digests.pinLength
         << "}";
}

// Both completion printers share printResult and add the lock id, so a result meant for an earlier
// lock shows by its id.
void PrintTo(const AppFeature::_lockCompleted& a, std::ostream* out) {
    *out << "_lockCompleted{";
    printResult(out, a.result);
    *out << " lockID=" << a.lockID << "}";
}

void PrintTo(const AppFeature::_unlockCompleted& a, std::ostream* out) {
    *out << "_unlockCompleted{";
    printResult(out, a.result);
    *out << " lockID=" << a.lockID << "}";
}

// Any problem other than notAVideo prints as noPicture.
void PrintTo(const AppFeature::_videoFileRefused& a, std::ostream* out) {
    *out << "_videoFileRefused{" << a.fileName << " "
         << (a.problem == BackgroundFileCheck::Problem::notAVideo ? "notAVideo" : "noPicture") << "}";
}

void PrintTo(const AppFeature::_lockCleanupCompleted& a, std::ostream* out) {
    *out << "_lockCleanupCompleted{lockID=" << a.lockID << "}";
}

// The brightness prints as a bare float before the id, as in screenDimmed{0.8 lockID=3}.
void PrintTo(const AppFeature::screenDimmed& a, std::ostream* out) {
    *out << "screenDimmed{" << a.originalBrightness << " lockID=" << a.lockID << "}";
}

void PrintTo(const AppFeature::_screenDimmingStarted& a, std::ostream* out) {
    *out << "_screenDimmingStarted{" << a.originalBrightness << " lockID=" << a.lockID << "}";
}

// The child's case only: its payloads may hold what the user typed.
void PrintTo(const AppFeature::unlock& a, std::ostream* out) {
    // A dismiss has no presented action and prints unlock(dismiss).
    if (const auto* child = a.action.presentedAction()) {
        *out << "unlock(presented(case " << child->index();
        // index() is the alternative's position in UnlockFeature::Action, so reordering that
        // variant changes the printed number; only unlockAttempted adds its success flag.
        if (const auto* attempted = std::get_if<UnlockFeature::unlockAttempted>(child)) {
            *out << " unlockAttempted(" << attempted->success << ")";
        }
        *out << "))";
    } else {
        *out << "unlock(dismiss)";
    }
}

void PrintTo(const AppFeature::alert& a, std::ostream* out) {
    if (const auto* chosen = a.action.presentedAction()) {
        // The name starts as openSettings, so any value that is neither dismissError nor
        // openSystemSettings prints as openSettings.
        const char* name = "openSettings";
        if (*chosen == AppFeature::AlertAction::dismissError) {
            name = "dismissError";
        } else if (*chosen == AppFeature::AlertAction::openSystemSettings) {
            name = "openSystemSettings";
        }
        *out << "alert(presented(" << name << "))";
    } else {
        *out << "alert(dismiss)";
    }
}

}  // namespace lumenvale
