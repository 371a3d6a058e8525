/*
 * Turns the settings page's state and actions into readable text for test failure messages, and
 * keeps the typed deletion password out of them by printing only its byte count. The action
 * printer takes the case name from a table indexed by the variant's index, then adds a payload in
 * parentheses for the cases that carry data. The state printer lists every field of State in
 * declaration order.
 */
#include <array>
#include <ostream>
#include <string_view>

#include "Features/Settings/UnlockMethodSettingsFeature.h"
#include "Models/RawValueEnum.h"

namespace lumenvale {
namespace {

using F = UnlockMethodSettingsFeature;

// One name per Action alternative, listed in exactly the variant's order, because PrintTo looks
// names up by index(). The size follows variant_size_v, so a missing name would leave an empty
// entry rather than stop the build.
constexpr std::array<std::string_view, std::variant_size_v<F::Action>> kCaseNames{
    "onAppear",
    "rootUnlockMethodChanged",
    "methodRowTapped",
    "retryCredentialCheck",
    "openPINSetup",
    "openPasswordSetup",
    "setupDestinationClosed",
    "requestPasswordDeletion",
    "deleteVerificationPasswordChanged",
    "deletePasswordConfirmed",
    "deletePasswordCancelled",
    "enableTouchID",
    "disableTouchID",
    "credentialsChecked",
    "touchIDStatusChecked",
    "touchIDSelectionChecked",
    "passwordDeletionFinished",
    "touchIDVerificationFinished",
    "delegate",
};

// A credential read that failed arrives as an empty optional. It prints as "unreadable" so that it
// cannot be mistaken for "false".
void printOptional(std::ostream* out, const std::optional<bool>& value) {
    *out << (value ? (*value ? "true" : "false") : "unreadable");
}

// The switch covers all four outcomes. The trailing "?" is reached only by a value outside the
// enumerators, such as one cast from an integer.
constexpr std::string_view outcomeName(F::DeletionOutcome outcome) {
    switch (outcome) {
        case F::DeletionOutcome::deleted:
            return "deleted";
        case F::DeletionOutcome::notFound:
            return "notFound";
        case F::DeletionOutcome::incorrect:
            return "incorrect";
        case F::DeletionOutcome::failed:
            return "failed";
    }
    return "?";
}

}  // namespace

// Indexes the names by the enumerator's underlying value, so the array must keep the declared
// order checking, available, notAvailable, notEnrolled. Only the values 0 to 3 are valid indices.
std::ostream& operator<<(std::ostream& out, F::TouchIDStatus status) {
    static constexpr std::array<std::string_view, 4> names{"checking", "available", "notAvailable",
                                                           "notEnrolled"};
    return out << names[static_cast<std::size_t>(status)];
}

void PrintTo(const F::State& s, std::ostream* out) {
    *out << "{currentMethod: " << rawValue(s.currentMethod) << ", hasSavedPIN: " << s.hasSavedPIN
         << ", hasSavedPassword: " << s.hasSavedPassword
         << ", isCheckingCredentials: " << s.isCheckingCredentials
         << ", credentialCheckError: " << s.credentialCheckError.value_or("<none>")
         << ", keyringServiceMissing: " << s.keyringServiceMissing
         << ", showDeletePasswordVerification: " << s.showDeletePasswordVerification
         << ", deleteVerificationPassword: <" << s.deleteVerificationPassword.size() << " bytes>"
         << ", deleteVerificationError: " << s.deleteVerificationError.value_or("<none>")
         << ", showPINSetup: " << s.showPINSetup << ", showPasswordSetup: " << s.showPasswordSetup
         << ", touchIDStatus: " << s.touchIDStatus << ", isTouchIDEnabled: " << s.isTouchIDEnabled
         << ", isTestingTouchID: " << s.isTestingTouchID << ", isValidationPending: " << s.isValidationPending
         << "}";
}

void PrintTo(const F::deleteVerificationPasswordChanged& action, std::ostream* out) {
    *out << "deleteVerificationPasswordChanged(<" << action.text.size() << " bytes>)";
}

// Delegate::Action holds only setUnlockMethod, so std::get finds that alternative here.
void PrintTo(const F::delegate& action, std::ostream* out) {
    *out << "delegate(setUnlockMethod: "
         << rawValue(std::get<F::Delegate::setUnlockMethod>(action.action).method) << ")";
}

// Cases without data print their bare name, e.g. "onAppear". Cases with data add a parenthesised
// payload, e.g. "methodRowTapped(" followed by the method's raw value and ")".
void PrintTo(const F::Action& action, std::ostream* out) {
    *out << kCaseNames[action.index()];
    // The typed password is reduced to its length, e.g. "deleteVerificationPasswordChanged(<5
    // bytes>)".
    if (const auto* a = std::get_if<F::deleteVerificationPasswordChanged>(&action)) {
        *out << "(<" << a->text.size() << " bytes>)";
    } else if (const auto* a = std::get_if<F::rootUnlockMethodChanged>(&action)) {
        *out << "(" << rawValue(a->method) << ")";
    } else if (const auto* a = std::get_if<F::methodRowTapped>(&action)) {
        *out << "(" << rawValue(a->method) << ")";
    } else if (const auto* a = std::get_if<F::credentialsChecked>(&action)) {
        *out << "(pin: ";
        // Each read is printed as true, false or unreadable, e.g. "(pin: true, password:
        // unreadable)".
        printOptional(out, a->hasPIN);
        *out << ", password: ";
        printOptional(out, a->hasPassword);
        *out << ")";
    } else if (const auto* a = std::get_if<F::touchIDStatusChecked>(&action)) {
        *out << "(" << a->status << ", default: " << a->enabledDefault << ")";
    } else if (const auto* a = std::get_if<F::touchIDSelectionChecked>(&action)) {
        *out << "(" << a->status << ", default: " << a->enabledDefault << ")";
    } else if (const auto* a = std::get_if<F::passwordDeletionFinished>(&action)) {
        *out << "(" << outcomeName(a->outcome) << ")";
    } else if (const auto* a = std::get_if<F::touchIDVerificationFinished>(&action)) {
        // A failed verification prints the error's description in place of a value.
        if (a->result.ok()) {
            *out << "(success: " << a->result.value() << ")";
        } else {
            *out << "(" << a->result.error().description() << ")";
        }
    } else if (const auto* a = std::get_if<F::delegate>(&action)) {
        *out << "(setUnlockMethod: " << rawValue(std::get<F::Delegate::setUnlockMethod>(a->action).method)
             << ")";
    }
}

}  // namespace lumenvale
