#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

#include "Clients/LocalAuthClient.h"
#include "Models/UnlockMethod.h"
#include "Runtime/Effect.h"
#include "Runtime/Result.h"

namespace lumenvale {

// The unlock-method page: which credentials are stored, whether fingerprint unlock can be used and is on,
// the choice of the method, deleting the password after it has been typed again, and turning fingerprint
// unlock on (after the device-owner check) and off.
//
// The page does not own the settings record. It keeps a copy of the root's unlock method
// (`rootUnlockMethodChanged`, sent by the view whenever the root's changes) and asks the root to change it
// through `delegate` actions, which the view turns into `settingsChanged` with the record current then.
//
// Three guards keep the user's choice safe:
// - a keyring that cannot be read is not "nothing stored": the page shows the error, offers no set-up
//   until a check has answered, and never rewrites the method on such a check;
// - fingerprint unlock counts as available only when a reader with enrolled fingers answers, the rule the
//   lock and the unlock use, and choosing it asks the reader again;
// - deleting the password or turning fingerprint unlock off falls back through the same order as the
//   validation (PIN, password, fingerprint), not blindly to the PIN.
struct UnlockMethodSettingsFeature {
    enum class TouchIDStatus { checking, available, notAvailable, notEnrolled };

    struct State {
        // The root's `settings.unlockMethod` as the page last heard of it.
        UnlockMethod currentMethod = UnlockMethod::pin;
        bool hasSavedPIN = false;
        bool hasSavedPassword = false;
        bool isCheckingCredentials = true;
        // The last check could not read the keyring (the error's text): what is stored is not known.
        std::optional<std::string> credentialCheckError;
        // That check found no keyring service at all: unlocking a keyring would not help.
        bool keyringServiceMissing = false;
        bool showDeletePasswordVerification = false;
        std::string deleteVerificationPassword;  // what the user typed: a secret
        std::optional<std::string> deleteVerificationError;
        bool showPINSetup = false;
        bool showPasswordSetup = false;
        TouchIDStatus touchIDStatus = TouchIDStatus::checking;
        bool isTouchIDEnabled = false;
        bool isTestingTouchID = false;
        // Credentials answered while the fingerprint check still ran: the method is checked once it answers.
        bool isValidationPending = false;

        State() = default;
        explicit State(UnlockMethod method) : currentMethod(method) {}

        bool isAvailable(UnlockMethod method) const;
        bool isMethodConfigured(UnlockMethod method) const;
        bool isSelectable(UnlockMethod method) const {
            return isAvailable(method) && isMethodConfigured(method);
        }
        // The first of PIN, password and fingerprint that is stored or on; else the PIN.
        UnlockMethod fallbackMethod() const;
        // The PIN and password controls act only on an answered, readable check.
        bool canSetUpCredentials() const { return !isCheckingCredentials && !credentialCheckError; }

        bool operator==(const State&) const = default;
    };

    // What the root is asked to do.
    struct Delegate {
        struct setUnlockMethod {
            UnlockMethod method = UnlockMethod::pin;
            bool operator==(const setUnlockMethod&) const = default;
        };
        using Action = std::variant<setUnlockMethod>;
    };

    // How a deletion ended.
    enum class DeletionOutcome { deleted, notFound, incorrect, failed };

    // From the view.
    struct onAppear {
        bool operator==(const onAppear&) const = default;
    };
    struct rootUnlockMethodChanged {
        UnlockMethod method = UnlockMethod::pin;
        bool operator==(const rootUnlockMethodChanged&) const = default;
    };
    struct methodRowTapped {
        UnlockMethod method = UnlockMethod::pin;
        bool operator==(const methodRowTapped&) const = default;
    };
    struct retryCredentialCheck {
        bool operator==(const retryCredentialCheck&) const = default;
    };
    struct openPINSetup {
        bool operator==(const openPINSetup&) const = default;
    };
    struct openPasswordSetup {
        bool operator==(const openPasswordSetup&) const = default;
    };
    // A set-up destination went away (saved, cancelled or left with Back).
    struct setupDestinationClosed {
        bool operator==(const setupDestinationClosed&) const = default;
    };
    struct requestPasswordDeletion {
        bool operator==(const requestPasswordDeletion&) const = default;
    };
    struct deleteVerificationPasswordChanged {
        std::string text;
        bool operator==(const deleteVerificationPasswordChanged&) const = default;
    };
    struct deletePasswordConfirmed {
        bool operator==(const deletePasswordConfirmed&) const = default;
    };
    struct deletePasswordCancelled {
        bool operator==(const deletePasswordCancelled&) const = default;
    };
    struct enableTouchID {
        bool operator==(const enableTouchID&) const = default;
    };
    struct disableTouchID {
        bool operator==(const disableTouchID&) const = default;
    };

    // Results of effects. A credential read is none when the keyring could not be read.
    struct credentialsChecked {
        std::optional<bool> hasPIN;
        std::optional<bool> hasPassword;
        std::string errorDescription;   // of the first read that failed
        bool noKeyringService = false;  // the first read that failed found no keyring service
        bool operator==(const credentialsChecked&) const = default;
    };
    struct touchIDStatusChecked {
        TouchIDStatus status = TouchIDStatus::notAvailable;
        bool enabledDefault = false;
        bool operator==(const touchIDStatusChecked&) const = default;
    };
    // The reader's answer when fingerprint unlock was chosen as the method.
    struct touchIDSelectionChecked {
        TouchIDStatus status = TouchIDStatus::notAvailable;
        bool enabledDefault = false;
        bool operator==(const touchIDSelectionChecked&) const = default;
    };
    struct passwordDeletionFinished {
        DeletionOutcome outcome = DeletionOutcome::failed;
        bool operator==(const passwordDeletionFinished&) const = default;
    };
    struct touchIDVerificationFinished {
        Result<bool, LocalAuthClient::AuthError> result = false;
        bool operator==(const touchIDVerificationFinished&) const = default;
    };
    struct delegate {
        Delegate::Action action;
        bool operator==(const delegate&) const = default;
    };

    using Action =
        std::variant<onAppear, rootUnlockMethodChanged, methodRowTapped, retryCredentialCheck, openPINSetup,
                     openPasswordSetup, setupDestinationClosed, requestPasswordDeletion,
                     deleteVerificationPasswordChanged, deletePasswordConfirmed, deletePasswordCancelled,
                     enableTouchID, disableTouchID, credentialsChecked, touchIDStatusChecked,
                     touchIDSelectionChecked, passwordDeletionFinished, touchIDVerificationFinished,
                     delegate>;

    // The prompt of the device-owner check that guards turning fingerprint unlock on.
    static constexpr const char* kTouchIDSetupReason = "Verify to enable fingerprint unlock for Lumenvale";

    Effect<Action> reduce(State& state, const Action& action);
};

// Printers for test failures: the typed password only by its length.
void PrintTo(const UnlockMethodSettingsFeature::State& state, std::ostream* out);
void PrintTo(const UnlockMethodSettingsFeature::Action& action, std::ostream* out);
void PrintTo(const UnlockMethodSettingsFeature::deleteVerificationPasswordChanged& action, std::ostream* out);
void PrintTo(const UnlockMethodSettingsFeature::delegate& action, std::ostream* out);
std::ostream& operator<<(std::ostream& out, UnlockMethodSettingsFeature::TouchIDStatus status);

}  // namespace lumenvale
