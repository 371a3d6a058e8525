/*
 * Reduces the unlock-method settings page's actions into state changes and effects. Reducer has
 * one overload per action. Each overload mutates State in place and may return an Effect whose
 * coroutine calls the keychain or local-authentication client and sends back a result action, such
 * as credentialsChecked, which re-enters reduce. Dependencies are read when the action is reduced
 * and captured by value. The method is never switched here: it is asked of the root through a
 * delegate action, and currentMethod only follows rootUnlockMethodChanged. validateCurrentMethod
 * waits until both the credential check and the Touch ID check have answered.
 */
#include "Features/Settings/UnlockMethodSettingsFeature.h"

#include <memory>
#include <string>
#include <utility>

#include "Clients/KeychainClient.h"
#include "Features/Settings/MissingReaderNote.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Services/FileLog.h"
#include "Services/UserDefaults.h"

namespace lumenvale {
namespace {

using F = UnlockMethodSettingsFeature;
using Action = F::Action;
using State = F::State;
using TouchIDStatus = F::TouchIDStatus;

// Keychain account names for the two stored secrets. The PIN one also picks the word used in the
// warning line.
constexpr const char* kPINAccount = "pin";
constexpr const char* kPasswordAccount = "password";

// --- effects: each takes what it needs as parameters, captured when the action arrived

// One credential's presence, its secret unread: none when the keyring could not tell.
Task<std::optional<bool>> readPresence(KeychainClient keychain, std::string account,
                                       F::credentialsChecked* checked) {
    // isStored answers presence only, so checking does not bring the secret into memory.
    auto found = co_await keychain.isStored(account);
    if (!found.ok()) {
        fileLog("Keychain check failed: " + found.error().logText() + " - cannot tell whether a " +
                    (account == kPINAccount ? "PIN" : "password") + " is stored",
                FileLogLevel::warning);
        // Both reads share one result, and only the first failure's description and service flag
        // are kept. A failing password read after a failing PIN read leaves the PIN's error in
        // place.
        if (checked->errorDescription.empty()) {
            checked->errorDescription = found.error().description();
            checked->noKeyringService = found.error().isServiceUnavailable();
        }
        // An unanswered read stays none rather than false, so credentialsChecked keeps the
        // previous flag instead of reporting the credential as absent.
        co_return std::nullopt;
    }
    co_return found.value();
}

// The two reads run one after the other, PIN first, and a single action carries both answers and
// any error.
Task<> checkCredentials(Send<Action> send, KeychainClient keychain) {
    F::credentialsChecked checked;
    // `checked` lives in this coroutine's frame, which stays suspended while readPresence runs, so
    // the pointer it receives remains valid.
    checked.hasPIN = co_await readPresence(keychain, kPINAccount, &checked);
    checked.hasPassword = co_await readPresence(keychain, kPasswordAccount, &checked);
    send(std::move(checked));
}

struct TouchIDAnswer {
    TouchIDStatus status = TouchIDStatus::notAvailable;
    bool enabledDefault = false;
};

// The rule the lock and the unlock use: a reader with enrolled fingers. A reader without fingers is "not
// enrolled"; no reader at all is "not available". The reader may block on the system bus: asked off the
// main thread.
Task<TouchIDAnswer> askTouchID(LocalAuthClient localAuth, std::shared_ptr<UserDefaults> defaults) {
    // When the client reports ready, the biometry type is taken to be touchID without asking.
    // Otherwise biometryType tells "no reader" (none) from "reader without fingers" (any other
    // type).
    const auto [available, biometry] = co_await background([localAuth] {
        const bool ready = localAuth.isAvailable();
        return std::pair(ready, ready ? LocalAuthClient::BiometryType::touchID : localAuth.biometryType());
    });
    TouchIDAnswer answer;
    // With no defaults store the stored preference counts as off.
    answer.enabledDefault = defaults && defaults->boolean(defaultsKey::touchIDEnabled);
    if (available) {
        answer.status = TouchIDStatus::available;
    } else if (biometry == LocalAuthClient::BiometryType::none) {
        answer.status = TouchIDStatus::notAvailable;
    } else {
        answer.status = TouchIDStatus::notEnrolled;
    }
    co_return answer;
}

Task<> checkTouchID(Send<Action> send, LocalAuthClient localAuth, std::shared_ptr<UserDefaults> defaults,
                    bool forSelection) {
    const TouchIDAnswer answer = co_await askTouchID(std::move(localAuth), std::move(defaults));
    // The same check feeds two actions. The selection one may go on to select Touch ID, and the
    // status one only updates the page.
    if (forSelection) {
        send(F::touchIDSelectionChecked{answer.status, answer.enabledDefault});
    } else {
        send(F::touchIDStatusChecked{answer.status, answer.enabledDefault});
    }
}

Task<> deletePassword(Send<Action> send, KeychainClient keychain, std::string typed) {
    auto read = co_await keychain.getString(kPasswordAccount);
    if (!read.ok()) {
        // A refused read is a failure, never "nothing stored": the item stays.
        fileLog("Failed to verify password: " + read.error().logText(), FileLogLevel::error);
        send(F::passwordDeletionFinished{F::DeletionOutcome::failed});
        co_return;
    }
    // An absent item and an empty stored string are both reported as notFound, and neither is
    // deleted.
    if (!read.value().has_value() || read.value()->empty()) {
        send(F::passwordDeletionFinished{F::DeletionOutcome::notFound});
        co_return;
    }
    const bool matches = *read.value() == typed;
    // After comparing, the read copy is overwritten with as many NUL bytes as it held, so the
    // stored secret does not remain in this buffer.
    read.value()->assign(read.value()->size(), '\0');
    if (!matches) {
        fileLog("Password verification failed - incorrect password", FileLogLevel::error);
        send(F::passwordDeletionFinished{F::DeletionOutcome::incorrect});
        co_return;
    }
    // Deletion is attempted only after the typed text matched the stored password.
    auto deleted = co_await keychain.deleteItem(kPasswordAccount);
    if (!deleted.ok()) {
        fileLog("Failed to verify password: " + deleted.error().logText(), FileLogLevel::error);
        send(F::passwordDeletionFinished{F::DeletionOutcome::failed});
        co_return;
    }
    send(F::passwordDeletionFinished{F::DeletionOutcome::deleted});
}

Task<> verifyOwner(Send<Action> send, LocalAuthClient localAuth) {
    auto result = co_await localAuth.authenticateForSetup(F::kTouchIDSetupReason);
    send(F::touchIDVerificationFinished{std::move(result)});
}

// --- effect builders, reading the dependencies at the moment of the action

Effect<Action> refresh(State& state) {
    // Set before the effect starts, so retryCredentialCheck and validateCurrentMethod treat the
    // check as running until credentialsChecked arrives.
    state.isCheckingCredentials = true;
    return Effect<Action>::run([keychain = dependency<KeychainClientKey>()](Send<Action> send) {
        return checkCredentials(std::move(send), keychain);
    });
}

Effect<Action> touchIDCheck(bool forSelection) {
    return Effect<Action>::run([localAuth = dependency<LocalAuthClientKey>(),
                                defaults = dependency<UserDefaultsKey>(), forSelection](Send<Action> send) {
        return checkTouchID(std::move(send), localAuth, defaults, forSelection);
    });
}

// Only a request to the parent. currentMethod changes when the parent answers with
// rootUnlockMethodChanged.
Effect<Action> askRoot(UnlockMethod method) {
    return Effect<Action>::send(F::delegate{F::Delegate::setUnlockMethod{method}});
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// Replaces a current method that is not available or not configured by the fallback, with one WARNING
// line. Only on an answered, readable check: what a running or failed check leaves is not known.
Effect<Action> validateCurrentMethod(State& state) {
    // A running check, or one that left an error, gives no usable flags, so nothing is changed.
    if (state.isCheckingCredentials || state.credentialCheckError) {
        return Effect<Action>::none();
    }
    // An unanswered Touch ID check defers validation. touchIDStatusChecked runs it again because
    // the pending flag is set.
    if (state.touchIDStatus == TouchIDStatus::checking) {
        state.isValidationPending = true;
        return Effect<Action>::none();
    }
    state.isValidationPending = false;
    const UnlockMethod method = state.currentMethod;
    const bool available = state.isAvailable(method);
    const bool configured = state.isMethodConfigured(method);
    // Example: currentMethod is password, hasSavedPassword is false and hasSavedPIN is true.
    // Configured is false, so a warning is logged and the root is asked to switch to pin.
    if (available && configured) {
        return Effect<Action>::none();
    }
    fileLog("Current unlock method '" + displayName(method) + "' is invalid (available: " +
                boolText(available) + ", configured: " + boolText(configured) + ")",
            FileLogLevel::warning);
    return askRoot(state.fallbackMethod());
}

void setTouchIDDefault(bool enabled) {
    // Without a defaults store the choice is kept only in state.
    if (const auto& defaults = dependency<UserDefaultsKey>()) {
        defaults->set(defaultsKey::touchIDEnabled, enabled);
    }
}

void applyTouchIDAnswer(State& state, TouchIDStatus status, bool enabledDefault) {
    state.touchIDStatus = status;
    // A stored "enabled" with no usable reader gives false in state, and the stored value is left
    // as it is.
    state.isTouchIDEnabled = status == TouchIDStatus::available && enabledDefault;
}

// One overload per action.
struct Reducer {
    State& state;

    Effect<Action> operator()(const F::onAppear&) {
        // Marked checking before both effects start. If the credential answer comes first,
        // validation waits for the Touch ID answer. If the Touch ID answer comes first,
        // credentialsChecked validates with it already known.
        state.touchIDStatus = TouchIDStatus::checking;
        state.isValidationPending = false;
        return Effect<Action>::merge(refresh(state), touchIDCheck(false));
    }
    Effect<Action> operator()(const F::rootUnlockMethodChanged& a) {
        state.currentMethod = a.method;
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::methodRowTapped& a) {
        if (!state.isSelectable(a.method)) {
            return Effect<Action>::none();
        }
        // Touch ID is asked again before selecting, and the answer is handled in
        // touchIDSelectionChecked.
        if (a.method == UnlockMethod::touchID) {
            return touchIDCheck(true);  // only if the reader still answers now
        }
        return askRoot(a.method);
    }
    Effect<Action> operator()(const F::retryCredentialCheck&) {
        // A second check is not started while one is running.
        if (state.isCheckingCredentials) {
            return Effect<Action>::none();
        }
        return refresh(state);
    }
    Effect<Action> operator()(const F::openPINSetup&) {
        if (state.canSetUpCredentials()) {
            state.showPINSetup = true;
        }
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::openPasswordSetup&) {
        if (state.canSetUpCredentials()) {
            state.showPasswordSetup = true;
        }
        return Effect<Action>::none();
    }
    // Both setup screens close and the keychain is read again, so the saved flags reflect whatever
    // setup stored.
    Effect<Action> operator()(const F::setupDestinationClosed&) {
        state.showPINSetup = false;
        state.showPasswordSetup = false;
        return refresh(state);
    }
    Effect<Action> operator()(const F::requestPasswordDeletion&) {
        if (!state.canSetUpCredentials() || !state.hasSavedPassword) {
            return Effect<Action>::none();
        }
        // The verification dialog opens with no leftover text or error.
        state.deleteVerificationPassword.clear();
        state.deleteVerificationError.reset();
        state.showDeletePasswordVerification = true;
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::deleteVerificationPasswordChanged& a) {
        state.deleteVerificationPassword = a.text;
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::deletePasswordConfirmed&) {
        // Confirmation counts only while the dialog is open. The typed text is captured now, so
        // later edits do not affect this attempt.
        if (!state.showDeletePasswordVerification) {
            return Effect<Action>::none();
        }
        return Effect<Action>::run([keychain = dependency<KeychainClientKey>(),
                                    typed = state.deleteVerificationPassword](Send<Action> send) {
            return deletePassword(std::move(send), keychain, typed);
        });
    }
    Effect<Action> operator()(const F::deletePasswordCancelled&) {
        state.showDeletePasswordVerification = false;
        // The last error is not cleared here. requestPasswordDeletion clears it when the dialog is
        // opened again.
        state.deleteVerificationPassword.clear();
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::enableTouchID&) {
        // Prevents a second prompt while one is open. touchIDVerificationFinished clears the flag.
        if (state.isTestingTouchID) {
            return Effect<Action>::none();
        }
        state.isTestingTouchID = true;
        return Effect<Action>::run([localAuth = dependency<LocalAuthClientKey>()](Send<Action> send) {
            return verifyOwner(std::move(send), localAuth);
        });
    }
    Effect<Action> operator()(const F::disableTouchID&) {
        state.isTouchIDEnabled = false;
        // Turning Touch ID off can make it unconfigured, so if it is the current method,
        // validation asks the root for the fallback.
        setTouchIDDefault(false);
        return validateCurrentMethod(state);
    }
    Effect<Action> operator()(const F::credentialsChecked& a) {
        state.isCheckingCredentials = false;
        // Only answered reads overwrite the flags, and an unanswered one keeps its earlier value.
        if (a.hasPIN) {
            state.hasSavedPIN = *a.hasPIN;
        }
        if (a.hasPassword) {
            state.hasSavedPassword = *a.hasPassword;
        }
        // If either read went unanswered, the error is shown and no validation runs, since the
        // flags may be stale.
        if (!a.hasPIN || !a.hasPassword) {
            state.credentialCheckError = a.errorDescription;
            state.keyringServiceMissing = a.noKeyringService;
            return Effect<Action>::none();
        }
        state.credentialCheckError.reset();
        state.keyringServiceMissing = false;
        return validateCurrentMethod(state);
    }
    Effect<Action> operator()(const F::touchIDStatusChecked& a) {
        applyTouchIDAnswer(state, a.status, a.enabledDefault);
        if (a.status == TouchIDStatus::notAvailable) {
            // The info line is written only when the shared note's take() returns true, and the
            // status is applied either way.
            if (dependency<MissingReaderNoteKey>()->take()) {
                fileLog("No Touch ID hardware", FileLogLevel::info);
            }
        } else if (a.status == TouchIDStatus::notEnrolled) {
            fileLog("Confirmed: biometry not enrolled", FileLogLevel::warning);
        }
        // Validation runs here only if an earlier call deferred it while this check was in flight.
        if (!state.isValidationPending) {
            return Effect<Action>::none();
        }
        return validateCurrentMethod(state);
    }
    Effect<Action> operator()(const F::touchIDSelectionChecked& a) {
        applyTouchIDAnswer(state, a.status, a.enabledDefault);
        // If the fresh answer no longer makes Touch ID selectable, the tap is dropped without
        // asking the root.
        if (!state.isSelectable(UnlockMethod::touchID)) {
            return Effect<Action>::none();
        }
        return askRoot(UnlockMethod::touchID);
    }
    Effect<Action> operator()(const F::passwordDeletionFinished& a) {
        switch (a.outcome) {
            case F::DeletionOutcome::deleted:
                state.hasSavedPassword = false;
                state.showDeletePasswordVerification = false;
                state.deleteVerificationPassword.clear();
                state.deleteVerificationError.reset();
                // Deleting the password can invalidate a current password method, so the fallback
                // is checked at once.
                return validateCurrentMethod(state);
            case F::DeletionOutcome::notFound:
                // Every other outcome keeps the dialog open with a message, and the stored item
                // and hasSavedPassword are unchanged.
                state.deleteVerificationError = "No password found in storage";
                break;
            case F::DeletionOutcome::incorrect:
                state.deleteVerificationError = "Incorrect password";
                break;
            case F::DeletionOutcome::failed:
                state.deleteVerificationError = "Failed to verify password";
                break;
        }
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::touchIDVerificationFinished& a) {
        state.isTestingTouchID = false;
        // Touch ID is enabled only when the check both succeeded and confirmed the user. The
        // method is not selected here.
        if (a.result.ok() && a.result.value()) {
            state.isTouchIDEnabled = true;
            setTouchIDDefault(true);
            return Effect<Action>::none();
        }
        if (a.result.ok()) {
            // A check that answers without confirming the user is a failure like any other.
            fileLog("Authentication failed: the check did not confirm the user", FileLogLevel::error);
        } else if (a.result.error().kind != LocalAuthClient::AuthError::Kind::userCancel) {
            fileLog("Authentication failed: " + a.result.error().description(), FileLogLevel::error);
        }
        // On any failure the state is set to off and the stored preference is not touched.
        state.isTouchIDEnabled = false;
        return Effect<Action>::none();
    }
    // Delegate actions are meant for the parent, so reducing one here changes nothing.
    Effect<Action> operator()(const F::delegate&) { return Effect<Action>::none(); }
};

}  // namespace

// Gesture is never available. Touch ID is available only when the last check answered "available".
bool UnlockMethodSettingsFeature::State::isAvailable(UnlockMethod method) const {
    switch (method) {
        case UnlockMethod::pin:
        case UnlockMethod::password:
            return true;
        case UnlockMethod::touchID:
            return touchIDStatus == TouchIDStatus::available;
        case UnlockMethod::gesture:
            return false;
    }
    return false;
}

// For Touch ID, "configured" means enabled in state, not merely enrolled.
bool UnlockMethodSettingsFeature::State::isMethodConfigured(UnlockMethod method) const {
    switch (method) {
        case UnlockMethod::pin:
            return hasSavedPIN;
        case UnlockMethod::password:
            return hasSavedPassword;
        case UnlockMethod::touchID:
            return isTouchIDEnabled;
        case UnlockMethod::gesture:
            return false;
    }
    return false;
}

// Order of preference is PIN, then password, then enabled Touch ID. With none of them, pin is
// still returned.
UnlockMethod UnlockMethodSettingsFeature::State::fallbackMethod() const {
    if (hasSavedPIN) {
        return UnlockMethod::pin;
    }
    if (hasSavedPassword) {
        return UnlockMethod::password;
    }
    if (touchIDStatus == TouchIDStatus::available && isTouchIDEnabled) {
        return UnlockMethod::touchID;
    }
    return UnlockMethod::pin;
}

Effect<Action> UnlockMethodSettingsFeature::reduce(State& state, const Action& action) {
    // std::visit calls the Reducer overload matching the action's alternative, with a fresh
    // Reducer bound to this state each time.
    return std::visit(Reducer{state}, action);
}

}  // namespace lumenvale
