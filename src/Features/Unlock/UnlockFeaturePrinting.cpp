/*
 * Printers that gtest calls to show UnlockFeature values in failed assertions, writing every State
 * field on one line. Typed entries appear only as lengths or placeholders and cached digests only
 * as set or none, so a failing test's log never carries them. The limiter prints as its address,
 * matching State's equality, which compares the pointer.
 */
#include <ostream>

#include "Features/Unlock/UnlockFeature.h"
#include "Models/RawValueEnum.h"

namespace lumenvale {

// The entries only by length and the digests only by presence: they are secrets.
void PrintTo(const UnlockFeature::State& s, std::ostream* out) {
    *out << "{unlockMethod=" << rawValue(s.unlockMethod) << " pinDigitCount=" << s.pinDigitCount
         << " cachedPINHash=" << (s.cachedPINHash ? "<set>" : "<none>")
         << " cachedPasswordHash=" << (s.cachedPasswordHash ? "<set>" : "<none>") << " enteredPIN=<"
         << s.enteredPIN.size() << " chars> enteredPassword=<" << s.enteredPassword.size()
         << " chars> failedAttempts=" << s.failedAttempts << " showHint=" << s.showHint
         << " cooldownEndTime=";
    // An absent cooldown end prints as none rather than a count.
    if (s.cooldownEndTime) {
        *out << s.cooldownEndTime->time_since_epoch().count() << "ns";
    } else {
        *out << "none";
    }
    *out << " remainingCooldownSeconds=" << s.remainingCooldownSeconds
         << " isUnlockSuccessful=" << s.isUnlockSuccessful
         << " touchIDErrorMessage=" << s.touchIDErrorMessage.value_or("none")
         << " isAuthenticating=" << s.isAuthenticating << " isTouchIDEnabled=" << s.isTouchIDEnabled
         << " attemptLimiter=" << s.attemptLimiter.get() << "}";
}

// The digit is left out even though it is a single character, since a PIN's digits are its secret.
void PrintTo(const UnlockFeature::pinDigitEntered&, std::ostream* out) {
    *out << "pinDigitEntered(<digit>)";
}

// Only the length is shown, as for the entered password in State.
void PrintTo(const UnlockFeature::passwordEntered& a, std::ostream* out) {
    *out << "passwordEntered(<" << a.text.size() << " chars>)";
}

}  // namespace lumenvale
