/*
 * Reduces each credential setup action into changes on State plus an Effect. Keychain reads and
 * writes, and timers, run later inside that Effect and answer by sending further actions back. A
 * button or edit arrives as an action, and a builder reads the keychain or clock dependency at
 * that moment. A coroutine then awaits the keychain and sends a result action, and the Reducer
 * applies it. Three flags, isCheckingKeychain, isSaving and existenceCheckFailed, gate continue,
 * save and advance. Because of them, none of these starts a save before the existence check has
 * answered or while another save runs. The PIN and password flows move from enterCurrent to
 * enterNew to confirmNew to success.
 */
#include "Features/Settings/CredentialSetupFeature.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Clients/KeychainClient.h"
#include "Runtime/Clock.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using F = CredentialSetupFeature;
using Action = F::Action;
using State = F::State;

// An empty tag type used as a cancellation ID. With defaulted equality every instance is equal, so
// this one ID names a single timer.
struct InvalidCharWarningTimerID {
    bool operator==(const InvalidCharWarningTimerID&) const = default;
};
// Names the 3-second timer that dismisses the screen after a save.
struct AutoDismissTimerID {
    bool operator==(const AutoDismissTimerID&) const = default;
};

// Keychain account names. The PIN and password are stored under separate items.
constexpr const char* kPINAccount = "pin";
constexpr const char* kPasswordAccount = "password";

// --- effects: each takes what it needs as parameters, captured when the action arrived

Task<> checkExistence(Send<Action> send, KeychainClient keychain, UnlockMethod credential) {
    const bool isPIN = credential == UnlockMethod::pin;
    // Asks only whether the item for this method is present.
    auto found = co_await keychain.isStored(isPIN ? kPINAccount : kPasswordAccount);
    if (!found.ok()) {
        // Not "none stored": a refused read must not open the way to a new credential.
        fileLog("Keychain check failed: " + found.error().logText() + " - cannot tell whether a " +
                    (isPIN ? "PIN" : "password") + " is stored",
                FileLogLevel::warning);
        // Carries the method, so the reducer knows which existing flag decides whether the flow
        // returns to verification.
        send(F::existenceCheckFailed{credential, found.error().description(),
                                     found.error().isServiceUnavailable()});
        co_return;
    }
    const bool exists = found.value();
    // Each method gets its own answer action, which existenceAnswered applies to that method's
    // flag and typed field.
    if (isPIN) {
        send(F::existingPINChecked{exists});
    } else {
        send(F::existingPasswordChecked{exists});
    }
}

Task<> verifyCurrent(Send<Action> send, KeychainClient keychain, bool isPIN, std::string typed,
                     bool logging) {
    // Reads the stored secret itself, unlike the existence check.
    auto read = co_await keychain.getString(isPIN ? kPINAccount : kPasswordAccount);
    if (read.ok() && read.value().has_value() && read.value()->empty()) {
        // The existence check does not read secrets, so it counts an empty item as stored; nothing typed can
        // match it, and the flow would have no way out.
        if (logging) {
            fileLog(std::string("Keychain check: the stored ") + (isPIN ? "PIN" : "password") +
                        " is empty - treating it as none stored",
                    FileLogLevel::warning);
        }
        // Reusing the existence answer routes this through existenceAnswered. That moves the flow
        // to enterNew and empties the typed current entry.
        if (isPIN) {
            send(F::existingPINChecked{false});
        } else {
            send(F::existingPasswordChecked{false});
        }
        co_return;
    }
    // A failed read counts as a mismatch, so the user sees the incorrect-entry message rather than
    // a keychain error. A missing item never matches either.
    bool matches = false;
    if (!read.ok()) {
        if (logging) {
            fileLog("Keychain error: " + read.error().logText(), FileLogLevel::error);
        }
    } else {
        matches = read.value().has_value() && *read.value() == typed;
    }
    if (isPIN) {
        send(F::currentPINVerified{matches});
    } else {
        send(F::currentPasswordVerified{matches});
    }
}

// With no failureLogPrefix, a failure is reported only through saveFailed and not logged. The
// continue path passes a prefix; the save button path passes none.
Task<> save(Send<Action> send, KeychainClient keychain, std::string account, std::string value,
            std::optional<std::string> failureLogPrefix) {
    auto stored = co_await keychain.setString(account, std::move(value));
    if (stored.ok()) {
        send(F::credentialSaved{});
        co_return;
    }
    if (failureLogPrefix) {
        fileLog(*failureLogPrefix + stored.error().logText(), FileLogLevel::error);
    }
    send(F::saveFailed{stored.error().description()});
}

// Forwards the keychain's verdict as keychainAccessValidated, whose handler clears
// isCheckingKeychain.
Task<> validateAccess(Send<Action> send, KeychainClient keychain) {
    const bool ok = co_await keychain.validateAccess();
    send(F::keychainAccessValidated{ok});
}

// Sleeps on the clock captured when the effect was built, then sends the prepared action.
Task<> sleepThenSend(Send<Action> send, std::shared_ptr<Clock> clock, Duration delay, Action action) {
    co_await clock->sleep(delay);
    send(std::move(action));
}

// --- effect builders, reading the dependencies at the moment of the action

Effect<Action> existenceCheckEffect(State& state, UnlockMethod credential) {
    // Raised before the effect exists. Continue, save and advance refuse until existingPINChecked,
    // existingPasswordChecked or existenceCheckFailed lowers it.
    state.isCheckingKeychain = true;
    // The keychain client is read now, when the action arrives, not when the effect runs.
    return Effect<Action>::run([keychain = dependency<KeychainClientKey>(), credential](Send<Action> send) {
        return checkExistence(std::move(send), keychain, credential);
    });
}

Effect<Action> verificationEffect(bool isPIN, std::string typed, bool logging) {
    // The typed secret moves into the effect. The logging flag is true when verification comes
    // from the continue button and false when it comes from the direct verify actions.
    return Effect<Action>::run([keychain = dependency<KeychainClientKey>(), isPIN, typed = std::move(typed),
                                logging](Send<Action> send) {
        return verifyCurrent(std::move(send), keychain, isPIN, typed, logging);
    });
}

// No save starts while one runs or while the existence check has not answered.
bool canStartSave(const State& state) {
    return !state.isSaving && !state.isCheckingKeychain && !state.existenceCheckFailed;
}

Effect<Action> saveEffect(State& state, std::string account, std::string value,
                          std::optional<std::string> failureLogPrefix) {
    // Only credentialSaved and saveFailed lower this flag. While it is up, cancel is refused and
    // no second save can start.
    state.isSaving = true;
    return Effect<Action>::run([keychain = dependency<KeychainClientKey>(), account = std::move(account),
                                value = std::move(value),
                                prefix = std::move(failureLogPrefix)](Send<Action> send) {
        return save(std::move(send), keychain, account, value, prefix);
    });
}

Effect<Action> timer(Duration delay, Action action) {
    // Captures the continuous clock when the timer is built.
    return Effect<Action>::run([clock = dependency<ContinuousClockKey>(), delay, action](Send<Action> send) {
        return sleepThenSend(std::move(send), clock, delay, action);
    });
}

// --- reduce steps

void resetFlow(State& state) {
    // Returns the method's fields to a fresh enterNew start and forgets that a credential exists,
    // so the next continue does not ask for verification. The saving and keychain flags are left
    // alone. Only the PIN branch resets validationState. touchID and gesture keep their step.
    switch (state.method) {
        case UnlockMethod::pin:
            state.currentStep = SetupStep::enterNew;
            state.currentPIN.clear();
            state.newPIN.clear();
            state.confirmPIN.clear();
            state.validationState = ValidationState::empty();
            state.errorMessage.reset();
            state.hasExistingPIN = false;
            break;
        case UnlockMethod::password:
            state.currentStep = SetupStep::enterNew;
            state.currentPassword.clear();
            state.newPassword.clear();
            state.confirmPassword.clear();
            state.errorMessage.reset();
            state.hasExistingPassword = false;
            break;
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            state.firstEntry.clear();
            state.secondEntry.clear();
            state.isConfirming = false;
            state.errorMessage.reset();
            break;
    }
}

// While the flow is blocked by a failed existence check, its message stays: it says why.
void clearEditError(State& state) {
    if (!state.existenceCheckFailed) {
        state.errorMessage.reset();
    }
}

// A member pointer lets one routine serve all three PIN fields. Unchanged text returns at once, so
// a repeated edit neither revalidates nor clears a shown error.
Effect<Action> pinEdited(State& state, std::string State::*field, const std::string& text) {
    if (state.*field == text) {
        return Effect<Action>::none();
    }
    state.*field = text;
    // Must follow the assignment, since updateValidationState reads the field for the current
    // step.
    state.updateValidationState();
    clearEditError(state);
    return Effect<Action>::none();
}

// Password fields keep no validationState, so an edit only stores the text and clears the error.
Effect<Action> passwordEdited(State& state, std::string State::*field, const std::string& text) {
    if (state.*field == text) {
        return Effect<Action>::none();
    }
    state.*field = text;
    clearEditError(state);
    return Effect<Action>::none();
}

// Shared by the PIN and password answers through member pointers. Example: a PIN answer of false
// with "12" in currentPIN moves the flow to enterNew, empties currentPIN and resets validation to
// empty.
void existenceAnswered(State& state, bool State::*flag, std::string State::*currentEntry, bool exists) {
    state.*flag = exists;
    state.isCheckingKeychain = false;
    state.currentStep = exists ? SetupStep::enterCurrent : SetupStep::enterNew;
    if (!exists && !(state.*currentEntry).empty()) {
        // Typed to verify a credential that is not there: nothing keeps it.
        (state.*currentEntry).clear();
        state.validationState = ValidationState::empty();
    }
    // A successful answer lifts an earlier failure, and clears the message that explained it.
    if (state.existenceCheckFailed) {
        state.existenceCheckFailed = false;
        state.errorMessage.reset();
    }
}

Effect<Action> continuePIN(State& state) {
    switch (state.currentStep) {
        case SetupStep::enterCurrent:
            // The step moves only when currentPINVerified arrives with a match.
            return verificationEffect(true, state.currentPIN, true);
        case SetupStep::enterNew:
            if (state.isValid()) {
                state.currentStep = SetupStep::confirmNew;
                state.errorMessage.reset();
                state.validationState = ValidationState::empty();
            } else {
                // An invalid new PIN leaves the step where it is and shows why.
                state.errorMessage = localized("credential.pin.mustBe4or6");
            }
            return Effect<Action>::none();
        case SetupStep::confirmNew:
            if (state.confirmPIN == state.newPIN) {
                return saveEffect(state, kPINAccount, state.newPIN, "Failed to save PIN: ");
            }
            // A PIN mismatch is shown through validationState, not errorMessage, and the
            // confirmation is emptied for another try.
            state.validationState = ValidationState::error(ValidationError::mismatch);
            state.confirmPIN.clear();
            return Effect<Action>::none();
        case SetupStep::success:
            // On the success step, continue acts as the confirming tap, which dismisses the
            // screen.
            return Effect<Action>::send(F::successConfirmTapped{});
    }
    return Effect<Action>::none();
}

// Mirrors continuePIN, but password mistakes go to errorMessage, since password fields keep no
// validationState.
Effect<Action> continuePassword(State& state) {
    switch (state.currentStep) {
        case SetupStep::enterCurrent:
            return verificationEffect(false, state.currentPassword, true);
        case SetupStep::enterNew:
            if (state.isValid()) {
                state.currentStep = SetupStep::confirmNew;
                state.errorMessage.reset();
            } else {
                state.errorMessage = localized("credential.password.mustBe8chars");
            }
            return Effect<Action>::none();
        case SetupStep::confirmNew:
            if (state.confirmPassword == state.newPassword) {
                return saveEffect(state, kPasswordAccount, state.newPassword, "Failed to save password: ");
            }
            state.errorMessage = localized("credential.password.doNotMatch");
            state.confirmPassword.clear();
            return Effect<Action>::none();
        case SetupStep::success:
            return Effect<Action>::send(F::successConfirmTapped{});
    }
    return Effect<Action>::none();
}

Effect<Action> continueTapped(State& state) {
    const bool hasCredentialFlow =
        state.method == UnlockMethod::pin || state.method == UnlockMethod::password;
    // A tap while a keychain answer is pending is dropped, not queued.
    if (hasCredentialFlow && (state.isSaving || state.isCheckingKeychain)) {
        return Effect<Action>::none();
    }
    // After a failed existence check, continue only retries the check. The step's own work waits
    // until an answer clears the failure.
    if (hasCredentialFlow && state.existenceCheckFailed) {
        return existenceCheckEffect(state, state.method);  // try the check again first
    }
    switch (state.method) {
        case UnlockMethod::pin:
            return continuePIN(state);
        case UnlockMethod::password:
            return continuePassword(state);
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            if (state.isFirstEntryValid()) {
                state.isConfirming = true;
            } else {
                state.errorMessage = localized("credential.invalidInput");
            }
            return Effect<Action>::none();
    }
    return Effect<Action>::none();
}

// canStartSave keeps this from racing a running save or an unanswered existence check. For a PIN,
// the new and confirm fields must match and be non-empty. Every other method saves firstEntry to
// the password account when the two entries match.
Effect<Action> saveTapped(State& state) {
    if (!canStartSave(state)) {
        return Effect<Action>::none();
    }
    if (state.method == UnlockMethod::pin) {
        if (state.confirmPIN == state.newPIN && !state.newPIN.empty()) {
            return saveEffect(state, kPINAccount, state.newPIN, std::nullopt);
        }
        // Here a mismatch goes to errorMessage and validation is reset, unlike the confirm step of
        // continuePIN.
        state.errorMessage = localized("credential.pin.doNotMatch");
        state.confirmPIN.clear();
        state.validationState = ValidationState::empty();
        return Effect<Action>::none();
    }
    if (state.entriesMatch()) {
        return saveEffect(state, kPasswordAccount, state.firstEntry, std::nullopt);
    }
    state.errorMessage = localized("credential.doesNotMatch");
    state.secondEntry.clear();
    return Effect<Action>::none();
}

// Does nothing unless the current step is valid and no keychain work or failure is pending. On
// enterCurrent and confirmNew it hands off to other actions, which pass through the reducer again
// with their own guards.
Effect<Action> advance(State& state) {
    if (!state.isValid() || state.isSaving || state.isCheckingKeychain || state.existenceCheckFailed) {
        return Effect<Action>::none();
    }
    switch (state.currentStep) {
        case SetupStep::enterCurrent:
            return Effect<Action>::send(F::verifyCurrentPIN{});
        case SetupStep::enterNew:
            // Moving to confirmNew resets validation, so the empty confirm field starts without
            // the new PIN's verdict.
            state.currentStep = SetupStep::confirmNew;
            state.validationState = ValidationState::empty();
            return Effect<Action>::none();
        case SetupStep::confirmNew:
            return Effect<Action>::send(F::saveButtonTapped{});
        case SetupStep::success:
            return Effect<Action>::none();
    }
    return Effect<Action>::none();
}

// One overload per action.
struct Reducer {
    // Borrowed for a single reduce call. Each overload changes it in place.
    State& state;

    Effect<Action> operator()(const F::keychainAccessValidated& a) {
        // keychainAccessValidated records that an answer came, and keychainAccessFailed records
        // which one.
        state.isCheckingKeychain = false;
        state.keychainAccessValidated = true;
        state.keychainAccessFailed = !a.ok;
        if (!a.ok) {
            fileLog("🔐 Keychain access validation FAILED - credential setup may not work",
                    FileLogLevel::error);
            state.errorMessage = localized("error.keychainAccessFailed");
        }
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::existingPINChecked& a) {
        existenceAnswered(state, &State::hasExistingPIN, &State::currentPIN, a.exists);
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::existingPasswordChecked& a) {
        existenceAnswered(state, &State::hasExistingPassword, &State::currentPassword, a.exists);
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::existenceCheckFailed& a) {
        // What the flow knew stays: a stored credential still has to be verified first.
        state.isCheckingKeychain = false;
        state.existenceCheckFailed = true;
        // Without any keyring service there is nothing to unlock: say what provides one, not a bare status.
        state.errorMessage = a.noKeyringService ? localized("settings.securityCheck.noServiceMessage")
                                                : localizedFormat("credential.checkFailed", a.description);
        // If a credential was known to exist before the failure, the flow returns to verification.
        // Otherwise the step stays where it was.
        const bool known =
            a.credential == UnlockMethod::pin ? state.hasExistingPIN : state.hasExistingPassword;
        if (known) {
            state.currentStep = SetupStep::enterCurrent;
        }
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::currentPINChanged& a) {
        return pinEdited(state, &State::currentPIN, a.text);
    }
    Effect<Action> operator()(const F::newPINChanged& a) { return pinEdited(state, &State::newPIN, a.text); }
    Effect<Action> operator()(const F::confirmPINChanged& a) {
        return pinEdited(state, &State::confirmPIN, a.text);
    }
    Effect<Action> operator()(const F::currentPasswordChanged& a) {
        return passwordEdited(state, &State::currentPassword, a.text);
    }
    Effect<Action> operator()(const F::newPasswordChanged& a) {
        return passwordEdited(state, &State::newPassword, a.text);
    }
    Effect<Action> operator()(const F::confirmPasswordChanged& a) {
        return passwordEdited(state, &State::confirmPassword, a.text);
    }
    Effect<Action> operator()(const F::firstEntryChanged& a) {
        // Entry edits store the text even when unchanged, unlike the PIN and password fields.
        state.firstEntry = a.text;
        clearEditError(state);
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::secondEntryChanged& a) {
        state.secondEntry = a.text;
        clearEditError(state);
        return Effect<Action>::none();
    }
    // The typed PIN is cleared whether or not it matched, so a wrong attempt never stays in the
    // field.
    Effect<Action> operator()(const F::currentPINVerified& a) {
        if (a.matches) {
            state.currentStep = SetupStep::enterNew;
            state.errorMessage.reset();
        } else {
            state.errorMessage = localized("credential.pin.incorrectTryAgain");
        }
        state.currentPIN.clear();
        state.validationState = ValidationState::empty();
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::currentPasswordVerified& a) {
        if (a.matches) {
            state.currentStep = SetupStep::enterNew;
            state.errorMessage.reset();
        } else {
            state.errorMessage = localized("credential.password.incorrectTryAgain");
        }
        state.currentPassword.clear();
        return Effect<Action>::none();
    }
    // The step is not changed, so continue or save can try the write again.
    Effect<Action> operator()(const F::saveFailed& a) {
        state.isSaving = false;
        state.errorMessage = localizedFormat("credential.saveFailed", a.description);
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::validateKeychainAccess&) {
        // Continue is blocked until keychainAccessValidated clears this flag.
        state.isCheckingKeychain = true;
        return Effect<Action>::run([keychain = dependency<KeychainClientKey>()](Send<Action> send) {
            return validateAccess(std::move(send), keychain);
        });
    }
    Effect<Action> operator()(const F::checkExistingPIN&) {
        return existenceCheckEffect(state, UnlockMethod::pin);
    }
    Effect<Action> operator()(const F::checkExistingPassword&) {
        return existenceCheckEffect(state, UnlockMethod::password);
    }
    Effect<Action> operator()(const F::advanceToNextStep&) { return advance(state); }
    Effect<Action> operator()(const F::verifyCurrentPIN&) {
        // Direct verification never logs a keychain error, unlike the path from the continue
        // button.
        return verificationEffect(true, state.currentPIN, false);
    }
    Effect<Action> operator()(const F::verifyCurrentPassword&) {
        return verificationEffect(false, state.currentPassword, false);
    }
    Effect<Action> operator()(const F::togglePasswordVisibility&) {
        state.isPasswordVisible = !state.isPasswordVisible;
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::showInvalidCharacterWarning&) {
        // Each warning schedules a hide 2 seconds later under the warning's timer ID.
        state.showInvalidCharacterWarning = true;
        return timer(2s, F::hideInvalidCharacterWarning{}).cancellable(InvalidCharWarningTimerID{}, true);
    }
    Effect<Action> operator()(const F::hideInvalidCharacterWarning&) {
        state.showInvalidCharacterWarning = false;
        return Effect<Action>::none();
    }
    Effect<Action> operator()(const F::continueButtonTapped&) { return continueTapped(state); }
    Effect<Action> operator()(const F::saveButtonTapped&) { return saveTapped(state); }
    Effect<Action> operator()(const F::cancelButtonTapped&) {
        if (state.isSaving) {
            return Effect<Action>::none();  // the write cannot be taken back: wait for its answer
        }
        // Resets the flow, dismisses, and cancels any pending auto-dismiss so it cannot fire
        // afterwards.
        resetFlow(state);
        state.shouldDismiss = true;
        return Effect<Action>::cancel(AutoDismissTimerID{});
    }
    // Dismisses on its own after 3 seconds unless cancel or the success tap cancels
    // AutoDismissTimerID first.
    Effect<Action> operator()(const F::credentialSaved&) {
        state.isSaving = false;
        state.currentStep = SetupStep::success;
        state.showingSuccess = true;
        state.errorMessage.reset();
        return timer(3s, F::autoDismissTimerFired{}).cancellable(AutoDismissTimerID{});
    }
    Effect<Action> operator()(const F::resetFlow&) {
        resetFlow(state);
        return Effect<Action>::none();
    }
    // Dismisses now and cancels the pending auto-dismiss, so shouldDismiss is not set a second
    // time.
    Effect<Action> operator()(const F::successConfirmTapped&) {
        state.shouldDismiss = true;
        return Effect<Action>::cancel(AutoDismissTimerID{});
    }
    Effect<Action> operator()(const F::autoDismissTimerFired&) {
        state.shouldDismiss = true;
        return Effect<Action>::none();
    }
};

}  // namespace

// std::visit calls the Reducer overload that matches the action's alternative, so every action
// type needs an overload there.
Effect<Action> CredentialSetupFeature::reduce(State& state, const Action& action) {
    return std::visit(Reducer{state}, action);
}

}  // namespace lumenvale
