/*
 * Formats the feature's state and actions as one-line text for test failure messages without
 * writing out anything the user typed: every typed field and every edit's text appears only as a
 * byte count. Action names come from a table indexed by the variant's alternative index, and a
 * compile-time chain picks which payload member to print. The separate overloads print a single
 * edit struct the same way when it is printed on its own rather than inside an Action.
 */
#include <array>
#include <ostream>
#include <string>
#include <string_view>

#include "Features/Settings/CredentialSetupFeature.h"
#include "Models/RawValueEnum.h"

namespace lumenvale {
namespace {

// What the user typed shows only as its length.
void printSecret(std::ostream* out, const std::string& text) {
    *out << "<" << text.size() << " bytes>";
}

// Only an error state carries a reason, so errorReason() is dereferenced only in that branch; the
// reason is shown by its localization key, not by a translated text.
void printValidation(std::ostream* out, const ValidationState& validation) {
    switch (validation.kind()) {
        case ValidationState::Kind::empty:
            *out << "empty";
            return;
        case ValidationState::Kind::valid:
            *out << "valid";
            return;
        case ValidationState::Kind::error:
            *out << "error(" << messageKey(*validation.errorReason()) << ")";
            return;
    }
}

// Indexed by Action::index(), so entries must stay in the exact order of the variant's
// alternatives; the size comes from variant_size_v, so a surplus name does not compile while a
// missing one leaves an empty name, and a reordering prints wrong names.
constexpr std::array<std::string_view, std::variant_size_v<CredentialSetupFeature::Action>> kCaseNames{
    "keychainAccessValidated",
    "existingPINChecked",
    "currentPINChanged",
    "newPINChanged",
    "confirmPINChanged",
    "currentPINVerified",
    "existingPasswordChecked",
    "currentPasswordChanged",
    "newPasswordChanged",
    "confirmPasswordChanged",
    "currentPasswordVerified",
    "firstEntryChanged",
    "secondEntryChanged",
    "saveFailed",
    "existenceCheckFailed",
    "validateKeychainAccess",
    "checkExistingPIN",
    "advanceToNextStep",
    "verifyCurrentPIN",
    "checkExistingPassword",
    "verifyCurrentPassword",
    "togglePasswordVisibility",
    "showInvalidCharacterWarning",
    "hideInvalidCharacterWarning",
    "continueButtonTapped",
    "saveButtonTapped",
    "cancelButtonTapped",
    "credentialSaved",
    "resetFlow",
    "successConfirmTapped",
    "autoDismissTimerFired"};

// Used for every edit action: it needs a text member and prints only its byte count, so a typed
// PIN or password never reaches the output.
template <class T>
void printText(std::ostream* out, std::string_view name, const T& action) {
    *out << name << "(";
    printSecret(out, action.text);
    *out << ")";
}

}  // namespace

// Prints every field in declaration order; the eight typed entries go through printSecret, while
// errorMessage is printed in full because it holds an already localized message, not user input.
void PrintTo(const CredentialSetupFeature::State& s, std::ostream* out) {
    *out << "{method=" << rawValue(s.method) << " currentStep=" << caseName(s.currentStep) << " currentPIN=";
    printSecret(out, s.currentPIN);
    *out << " newPIN=";
    printSecret(out, s.newPIN);
    *out << " confirmPIN=";
    printSecret(out, s.confirmPIN);
    *out << " currentPassword=";
    printSecret(out, s.currentPassword);
    *out << " newPassword=";
    printSecret(out, s.newPassword);
    *out << " confirmPassword=";
    printSecret(out, s.confirmPassword);
    *out << " firstEntry=";
    printSecret(out, s.firstEntry);
    *out << " secondEntry=";
    printSecret(out, s.secondEntry);
    *out << " errorMessage=" << (s.errorMessage ? "\"" + *s.errorMessage + "\"" : std::string("none"))
         << " isConfirming=" << s.isConfirming << " validationState=";
    printValidation(out, s.validationState);
    *out << " hasExistingPIN=" << s.hasExistingPIN << " hasExistingPassword=" << s.hasExistingPassword
         << " isCheckingKeychain=" << s.isCheckingKeychain
         << " keychainAccessValidated=" << s.keychainAccessValidated
         << " keychainAccessFailed=" << s.keychainAccessFailed << " isPasswordVisible=" << s.isPasswordVisible
         << " showInvalidCharacterWarning=" << s.showInvalidCharacterWarning
         << " showingSuccess=" << s.showingSuccess << " shouldDismiss=" << s.shouldDismiss
         << " existenceCheckFailed=" << s.existenceCheckFailed << " isSaving=" << s.isSaving << "}";
}

void PrintTo(const CredentialSetupFeature::Action& action, std::ostream* out) {
    using F = CredentialSetupFeature;
    std::visit(
        [out](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            // Wraps a default-built T in an Action just to learn its index, which needs every
            // alternative to be default-constructible and each type to appear once in the variant.
            // Example: cancelButtonTapped has index 26, which names "cancelButtonTapped".
            const std::string_view name = kCaseNames[F::Action(T{}).index()];
            // The checks go by members and the first match wins: text (edits) before description
            // (saveFailed and existenceCheckFailed, of which only the description is printed),
            // then ok, exists and matches; anything else prints its bare name.
            if constexpr (requires { a.text; }) {
                printText(out, name, a);
            } else if constexpr (requires { a.description; }) {
                *out << name << "(\"" << a.description << "\")";
            } else if constexpr (std::is_same_v<T, F::keychainAccessValidated>) {
                *out << name << "(" << a.ok << ")";
            } else if constexpr (requires { a.exists; }) {
                *out << name << "(" << a.exists << ")";
            } else if constexpr (requires { a.matches; }) {
                *out << name << "(" << a.matches << ")";
            } else {
                *out << name;
            }
        },
        action);
}

// An edit struct printed outside an Action is also reduced to its byte count.
void PrintTo(const CredentialSetupFeature::currentPINChanged& a, std::ostream* out) {
    printText(out, "currentPINChanged", a);
}
void PrintTo(const CredentialSetupFeature::newPINChanged& a, std::ostream* out) {
    printText(out, "newPINChanged", a);
}
void PrintTo(const CredentialSetupFeature::confirmPINChanged& a, std::ostream* out) {
    printText(out, "confirmPINChanged", a);
}
void PrintTo(const CredentialSetupFeature::currentPasswordChanged& a, std::ostream* out) {
    printText(out, "currentPasswordChanged", a);
}
void PrintTo(const CredentialSetupFeature::newPasswordChanged& a, std::ostream* out) {
    printText(out, "newPasswordChanged", a);
}
void PrintTo(const CredentialSetupFeature::confirmPasswordChanged& a, std::ostream* out) {
    printText(out, "confirmPasswordChanged", a);
}
void PrintTo(const CredentialSetupFeature::firstEntryChanged& a, std::ostream* out) {
    printText(out, "firstEntryChanged", a);
}
void PrintTo(const CredentialSetupFeature::secondEntryChanged& a, std::ostream* out) {
    printText(out, "secondEntryChanged", a);
}

}  // namespace lumenvale
