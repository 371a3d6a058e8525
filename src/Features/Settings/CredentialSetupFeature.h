#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Models/UnlockMethod.h"
#include "Runtime/Effect.h"

namespace lumenvale {

// The steps of setting or changing a credential.
enum class SetupStep { enterCurrent, enterNew, confirmNew, success };

// The case name ("enterNew"): the views build their fields' focus keys from it.
std::string_view caseName(SetupStep step);

// Why a typed PIN is not acceptable.
enum class ValidationError { nonNumeric, nonEnglish, tooShort, tooLong, invalidLength, mismatch };

// The localization key of the text the PIN field's validation row shows for `error`.
std::string_view messageKey(ValidationError error);

// The PIN field's validation as the view shows it: error(…), empty or valid.
class ValidationState {
public:
    enum class Kind { error, empty, valid };

    static ValidationState error(ValidationError reason) { return ValidationState(Kind::error, reason); }
    static ValidationState empty() { return ValidationState(Kind::empty, {}); }
    static ValidationState valid() { return ValidationState(Kind::valid, {}); }

    Kind kind() const { return kind_; }
    bool isError() const { return kind_ == Kind::error; }
    // The reason of an error state; none otherwise.
    std::optional<ValidationError> errorReason() const {
        return kind_ == Kind::error ? std::optional(reason_) : std::nullopt;
    }

    bool operator==(const ValidationState& other) const {
        return kind_ == other.kind_ && (kind_ != Kind::error || reason_ == other.reason_);
    }

private:
    ValidationState(Kind kind, ValidationError reason) : kind_(kind), reason_(reason) {}
    Kind kind_;
    ValidationError reason_;
};

// Sets the PIN or the password for the first time, or changes it: verify the current one (only when one is
// stored), enter the new one, confirm it, success. The typed current credential is compared with the
// keyring's value; the new one is written to the keyring under "pin" or "password".
//
// Two guards keep a credential from being replaced without the current one or behind the user's back:
// - the existence check has three answers. When the keyring cannot be read, the flow keeps what it knew,
//   shows the error, and Continue only retries the check: it never goes on from `enterNew` until a check
//   has answered (and no step goes on while one runs);
// - Cancel does nothing while a save runs: a keyring write cannot be taken back once it has started, so
//   the flow waits for its answer (the keyring client gives up after its own time-out).
struct CredentialSetupFeature {
    struct State {
        UnlockMethod method = UnlockMethod::pin;
        SetupStep currentStep = SetupStep::enterNew;
        std::string currentPIN;
        std::string newPIN;
        std::string confirmPIN;
        std::string currentPassword;
        std::string newPassword;
        std::string confirmPassword;
        std::string firstEntry;
        std::string secondEntry;
        std::optional<std::string> errorMessage;  // already localized
        bool isConfirming = false;
        ValidationState validationState = ValidationState::empty();
        bool hasExistingPIN = false;
        bool hasExistingPassword = false;
        bool isCheckingKeychain = false;
        bool keychainAccessValidated = false;
        bool keychainAccessFailed = false;
        bool isPasswordVisible = false;
        bool showInvalidCharacterWarning = false;
        bool showingSuccess = false;
        bool shouldDismiss = false;
        // The last existence check could not read the keyring; until one answers, nothing goes on.
        bool existenceCheckFailed = false;
        // A keyring write is under way.
        bool isSaving = false;

        State() = default;
        // The default form with `method`; a stored credential starts the flow at `enterCurrent`.
        State(UnlockMethod method, bool hasExisting);

        bool operator==(const State&) const = default;

        // --- the rules and texts

        static ValidationState validatePIN(std::string_view text);
        // Exactly 4 or 6 characters, each a number by the Unicode test: what Continue accepts.
        static bool isAcceptablePIN(std::string_view text);
        // Judges the PIN field of the current step (PIN method only).
        void updateValidationState();
        bool isValid() const;
        bool isFirstEntryValid() const;
        bool entriesMatch() const;
        // Whether the method's credential is stored, as far as the flow knows.
        bool hasExisting() const;
        std::string title() const;
        std::string subtitle() const;
        std::string stepText() const;
        std::optional<std::string> firstEntryError() const;
        std::optional<std::string> secondEntryError() const;
    };

    // Results of effects.
    struct keychainAccessValidated {
        bool ok = false;
        bool operator==(const keychainAccessValidated&) const = default;
    };
    struct existingPINChecked {
        bool exists = false;
        bool operator==(const existingPINChecked&) const = default;
    };
    struct existingPasswordChecked {
        bool exists = false;
        bool operator==(const existingPasswordChecked&) const = default;
    };
    // The existence check of `credential` (pin or password) could not read the keyring; `description` is
    // the error's text, and `noKeyringService` says no keyring service answered at all.
    struct existenceCheckFailed {
        UnlockMethod credential = UnlockMethod::pin;
        std::string description;
        bool noKeyringService = false;
        bool operator==(const existenceCheckFailed&) const = default;
    };
    struct currentPINVerified {
        bool matches = false;
        bool operator==(const currentPINVerified&) const = default;
    };
    struct currentPasswordVerified {
        bool matches = false;
        bool operator==(const currentPasswordVerified&) const = default;
    };
    struct saveFailed {
        std::string description;
        bool operator==(const saveFailed&) const = default;
    };
    struct credentialSaved {
        bool operator==(const credentialSaved&) const = default;
    };
    struct hideInvalidCharacterWarning {
        bool operator==(const hideInvalidCharacterWarning&) const = default;
    };
    struct autoDismissTimerFired {
        bool operator==(const autoDismissTimerFired&) const = default;
    };

    // Edits, each with the field's whole text.
    struct currentPINChanged {
        std::string text;
        bool operator==(const currentPINChanged&) const = default;
    };
    struct newPINChanged {
        std::string text;
        bool operator==(const newPINChanged&) const = default;
    };
    struct confirmPINChanged {
        std::string text;
        bool operator==(const confirmPINChanged&) const = default;
    };
    struct currentPasswordChanged {
        std::string text;
        bool operator==(const currentPasswordChanged&) const = default;
    };
    struct newPasswordChanged {
        std::string text;
        bool operator==(const newPasswordChanged&) const = default;
    };
    struct confirmPasswordChanged {
        std::string text;
        bool operator==(const confirmPasswordChanged&) const = default;
    };
    struct firstEntryChanged {
        std::string text;
        bool operator==(const firstEntryChanged&) const = default;
    };
    struct secondEntryChanged {
        std::string text;
        bool operator==(const secondEntryChanged&) const = default;
    };

    // From the view.
    struct checkExistingPIN {
        bool operator==(const checkExistingPIN&) const = default;
    };
    struct checkExistingPassword {
        bool operator==(const checkExistingPassword&) const = default;
    };
    struct togglePasswordVisibility {
        bool operator==(const togglePasswordVisibility&) const = default;
    };
    struct showInvalidCharacterWarning {
        bool operator==(const showInvalidCharacterWarning&) const = default;
    };
    struct continueButtonTapped {
        bool operator==(const continueButtonTapped&) const = default;
    };
    struct cancelButtonTapped {
        bool operator==(const cancelButtonTapped&) const = default;
    };
    struct successConfirmTapped {
        bool operator==(const successConfirmTapped&) const = default;
    };
    struct saveButtonTapped {
        bool operator==(const saveButtonTapped&) const = default;
    };  // two-entry form only

    // Nothing sends these; the feature handles them all the same.
    struct validateKeychainAccess {
        bool operator==(const validateKeychainAccess&) const = default;
    };
    struct advanceToNextStep {
        bool operator==(const advanceToNextStep&) const = default;
    };
    struct verifyCurrentPIN {
        bool operator==(const verifyCurrentPIN&) const = default;
    };
    struct verifyCurrentPassword {
        bool operator==(const verifyCurrentPassword&) const = default;
    };
    struct resetFlow {
        bool operator==(const resetFlow&) const = default;
    };

    using Action =
        std::variant<keychainAccessValidated, existingPINChecked, currentPINChanged, newPINChanged,
                     confirmPINChanged, currentPINVerified, existingPasswordChecked, currentPasswordChanged,
                     newPasswordChanged, confirmPasswordChanged, currentPasswordVerified, firstEntryChanged,
                     secondEntryChanged, saveFailed, existenceCheckFailed, validateKeychainAccess,
                     checkExistingPIN, advanceToNextStep, verifyCurrentPIN, checkExistingPassword,
                     verifyCurrentPassword, togglePasswordVisibility, showInvalidCharacterWarning,
                     hideInvalidCharacterWarning, continueButtonTapped, saveButtonTapped, cancelButtonTapped,
                     credentialSaved, resetFlow, successConfirmTapped, autoDismissTimerFired>;

    Effect<Action> reduce(State& state, const Action& action);
};

// Printers for test failures: entries and typed texts only by their length.
void PrintTo(const CredentialSetupFeature::State& state, std::ostream* out);
void PrintTo(const CredentialSetupFeature::Action& action, std::ostream* out);
void PrintTo(const CredentialSetupFeature::currentPINChanged& action, std::ostream* out);
void PrintTo(const CredentialSetupFeature::newPINChanged& action, std::ostream* out);
void PrintTo(const CredentialSetupFeature::confirmPINChanged& action, std::ostream* out);
void PrintTo(const CredentialSetupFeature::currentPasswordChanged& action, std::ostream* out);
void PrintTo(const CredentialSetupFeature::newPasswordChanged& action, std::ostream* out);
void PrintTo(const CredentialSetupFeature::confirmPasswordChanged& action, std::ostream* out);
void PrintTo(const CredentialSetupFeature::firstEntryChanged& action, std::ostream* out);
void PrintTo(const CredentialSetupFeature::secondEntryChanged& action, std::ostream* out);

}  // namespace lumenvale
