/*
 * Holds the rules for the credential setup state that touch no keychain: the step a new state
 * starts on, how PIN text is judged, whether the current step may move on, and the localized texts
 * the view reads. The reducer calls updateValidationState after each PIN edit and consults isValid
 * and the entry checks before changing steps. PINs are judged at two strengths: validatePIN turns
 * any non-ASCII byte into an error, while isAcceptablePIN counts any number character. Password
 * and entry checks count characters with characterCount, never bytes.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "Features/Settings/CredentialSetupFeature.h"
#include "Services/LocalizationManager.h"
#include "Services/UnicodeText.h"

namespace lumenvale {

using State = CredentialSetupFeature::State;

// The trailing empty return covers a value outside the four enumerators, which the switch does not
// name.
std::string_view caseName(SetupStep step) {
    switch (step) {
        case SetupStep::enterCurrent:
            return "enterCurrent";
        case SetupStep::enterNew:
            return "enterNew";
        case SetupStep::confirmNew:
            return "confirmNew";
        case SetupStep::success:
            return "success";
    }
    return {};
}

// Maps each validation error to its localization key. A value outside the enumerators gets an
// empty key.
std::string_view messageKey(ValidationError error) {
    switch (error) {
        case ValidationError::nonNumeric:
            return "credential.pin.error.nonNumeric";
        case ValidationError::nonEnglish:
            return "credential.pin.error.nonEnglish";
        case ValidationError::tooShort:
            return "credential.pin.error.tooShort";
        case ValidationError::tooLong:
            return "credential.pin.error.tooLong";
        case ValidationError::invalidLength:
            return "credential.pin.error.invalidLength";
        case ValidationError::mismatch:
            return "credential.pin.error.mismatch";
    }
    return {};
}

// Only the flag for the chosen method records hasExisting. The starting step, though, follows
// hasExisting for every method: true starts on enterCurrent, false on enterNew.
State::State(UnlockMethod method, bool hasExisting) : method(method) {
    if (method == UnlockMethod::pin) {
        hasExistingPIN = hasExisting;
    } else if (method == UnlockMethod::password) {
        hasExistingPassword = hasExisting;
    }
    currentStep = hasExisting ? SetupStep::enterCurrent : SetupStep::enterNew;
}

// Any script's digits pass here; the PIN rule of the validation row admits only ASCII digits.
bool State::isAcceptablePIN(std::string_view pin) {
    // Counts the elements characters() returns, not bytes. Four or six number characters pass, so
    // a four-digit PIN in another script is accepted here even though validatePIN rejects it.
    const std::vector<std::u32string> chars = characters(pin);
    return (chars.size() == 4 || chars.size() == 6) &&
           std::all_of(chars.begin(), chars.end(),
                       [](const std::u32string& c) { return isNumberCharacter(c); });
}

ValidationState State::validatePIN(std::string_view text) {
    // Empty text is its own state rather than an error, so an untouched field shows no complaint.
    if (text.empty()) {
        return ValidationState::empty();
    }
    // Any byte above 127 belongs to a scalar above 127.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 127; })) {
        // This check comes before the digit check, so non-ASCII digits report nonEnglish, not
        // nonNumeric.
        return ValidationState::error(ValidationError::nonEnglish);
    }
    const std::vector<std::u32string> chars = characters(text);
    if (!std::all_of(chars.begin(), chars.end(),
                     [](const std::u32string& c) { return isNumberCharacter(c); })) {
        return ValidationState::error(ValidationError::nonNumeric);
    }
    // Length classes in order: 1 to 3 characters give tooShort, 5 gives invalidLength, 4 and 6 are
    // valid, and 7 or more give tooLong.
    if (chars.size() < 4) {
        return ValidationState::error(ValidationError::tooShort);
    }
    if (chars.size() == 5) {
        return ValidationState::error(ValidationError::invalidLength);
    }
    if (chars.size() < 7) {
        return ValidationState::valid();
    }
    return ValidationState::error(ValidationError::tooLong);
}

// Only the PIN flow keeps a validationState. The current step picks which field is judged, and the
// success step leaves the last state as it was.
void State::updateValidationState() {
    if (method != UnlockMethod::pin) {
        return;
    }
    const std::string* field = nullptr;
    switch (currentStep) {
        case SetupStep::enterCurrent:
            field = &currentPIN;
            break;
        case SetupStep::enterNew:
            field = &newPIN;
            break;
        case SetupStep::confirmNew:
            field = &confirmPIN;
            break;
        case SetupStep::success:
            return;
    }
    // Whichever PIN field was edited, the state always reflects the current step's field.
    validationState = field->empty() ? ValidationState::empty() : validatePIN(*field);
}

// PIN steps use isAcceptablePIN, and password steps need 8 or more characters. Confirmation only
// needs to equal the new value and be non-empty. touchID and gesture are never valid here.
bool State::isValid() const {
    switch (method) {
        case UnlockMethod::pin:
            switch (currentStep) {
                case SetupStep::enterCurrent:
                    return isAcceptablePIN(currentPIN);
                case SetupStep::enterNew:
                    return isAcceptablePIN(newPIN);
                case SetupStep::confirmNew:
                    return confirmPIN == newPIN && !confirmPIN.empty();
                case SetupStep::success:
                    return true;
            }
            break;
        case UnlockMethod::password:
            switch (currentStep) {
                case SetupStep::enterCurrent:
                    return !currentPassword.empty();
                case SetupStep::enterNew:
                    return characterCount(newPassword) >= 8;
                case SetupStep::confirmNew:
                    return confirmPassword == newPassword && !confirmPassword.empty();
                case SetupStep::success:
                    return true;
            }
            break;
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            return false;
    }
    return false;
}

// A PIN defers to the current step's isValid. A password judges firstEntry alone, needing 8 or
// more characters. Other methods always fail.
bool State::isFirstEntryValid() const {
    switch (method) {
        case UnlockMethod::pin:
            return isValid();
        case UnlockMethod::password:
            return characterCount(firstEntry) >= 8;
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            return false;
    }
    return false;
}

// Two empty entries do not count as a match, so a blank form never passes.
bool State::entriesMatch() const {
    return firstEntry == secondEntry && !firstEntry.empty();
}

// Reads the flag for the current method. Methods without a stored-credential flag report false.
bool State::hasExisting() const {
    switch (method) {
        case UnlockMethod::pin:
            return hasExistingPIN;
        case UnlockMethod::password:
            return hasExistingPassword;
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            return false;
    }
    return false;
}

// On enterNew the title tells replacing a code apart from setting a first one. touchID and gesture
// fall through to an unlocalized "Set " followed by the method's display name.
std::string State::title() const {
    if (method == UnlockMethod::pin) {
        switch (currentStep) {
            case SetupStep::enterCurrent:
                return localized("credential.pin.enterCurrent");
            case SetupStep::enterNew:
                return hasExistingPIN ? localized("credential.pin.setNew")
                                      : localized("credential.pin.setCode");
            case SetupStep::confirmNew:
                return localized("credential.pin.confirm");
            case SetupStep::success:
                return localized("credential.pin.success");
        }
    }
    if (method == UnlockMethod::password) {
        switch (currentStep) {
            case SetupStep::enterCurrent:
                return localized("credential.password.verifyCurrent");
            case SetupStep::enterNew:
                return hasExistingPassword ? localized("credential.password.setNew")
                                           : localized("credential.password.set");
            case SetupStep::confirmNew:
                return localized("credential.password.confirm");
            case SetupStep::success:
                return localized("credential.password.success");
        }
    }
    return "Set " + displayName(method);
}

// Methods other than PIN and password have no subtitle.
std::string State::subtitle() const {
    if (method == UnlockMethod::pin) {
        switch (currentStep) {
            case SetupStep::enterCurrent:
                return localized("credential.pin.enterCurrentSubtitle");
            case SetupStep::enterNew:
                return localized("credential.pin.enterNewSubtitle");
            case SetupStep::confirmNew:
                return localized("credential.pin.confirmSubtitle");
            case SetupStep::success:
                return localized("credential.pin.successSubtitle");
        }
    }
    if (method == UnlockMethod::password) {
        switch (currentStep) {
            case SetupStep::enterCurrent:
                return localized("credential.password.enterCurrentSubtitle");
            case SetupStep::enterNew:
                return localized("credential.password.enterNewSubtitle");
            case SetupStep::confirmNew:
                return localized("credential.password.confirmSubtitle");
            case SetupStep::success:
                return localized("credential.password.successSubtitle");
        }
    }
    return {};
}

// The total is 2 steps, plus 1 when a credential exists. With an existing one, enterCurrent is 1
// of 3, enterNew 2 of 3 and confirmNew 3 of 3. Without one, enterNew is 1 of 2 and confirmNew 2 of
// 2. The success step shows no counter.
std::string State::stepText() const {
    if ((method != UnlockMethod::pin && method != UnlockMethod::password) ||
        currentStep == SetupStep::success) {
        return {};
    }
    const int existing = hasExisting() ? 1 : 0;
    int number = 1;
    if (currentStep == SetupStep::enterNew) {
        number = existing + 1;
    } else if (currentStep == SetupStep::confirmNew) {
        number = existing + 2;
    }
    return localizedFormat("credential.step", number, 2 + existing);
}

// Only for passwords, and only once typing has started. It stays up through 7 characters, the same
// threshold isFirstEntryValid uses.
std::optional<std::string> State::firstEntryError() const {
    if (method == UnlockMethod::password && !firstEntry.empty() && characterCount(firstEntry) <= 7) {
        return localized("credential.password.mustBe8chars");
    }
    return std::nullopt;
}

// Stays silent while the second entry is empty, so the mismatch message appears only after typing
// begins. This applies to every method.
std::optional<std::string> State::secondEntryError() const {
    if (!secondEntry.empty() && !entriesMatch()) {
        return localized("credential.doesNotMatch");
    }
    return std::nullopt;
}

}  // namespace lumenvale
