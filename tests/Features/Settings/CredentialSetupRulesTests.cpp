// The PIN rule, the per-step checks and the texts of the credential set-up flow.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Features/Settings/CredentialSetupFeature.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using State = CredentialSetupFeature::State;

// The table pins down the order of validatePIN's checks as the expectations show it: empty input,
// then the ASCII test, then the digits-only test, then length. Only the first failing test is
// reported. For example "1234567a" is both too long and holds a letter, yet it expects nonNumeric.
// The length rule is as follows: 4 or 6 digits are valid, fewer than 4 is tooShort, exactly 5 is
// invalidLength, and more than 6 is tooLong.
TEST(CredentialRules, ValidatePINTestsInOrderAndStopsAtTheFirstThatHolds) {
    struct Case {
        const char* name;
        std::string pin;
        ValidationState expected;
    };
    using E = ValidationError;
    const Case cases[] = {
        {"empty", "", ValidationState::empty()},
        {"4 digits", "1234", ValidationState::valid()},
        {"6 digits", "123456", ValidationState::valid()},
        {"1 digit", "1", ValidationState::error(E::tooShort)},
        {"3 digits", "123", ValidationState::error(E::tooShort)},
        {"5 digits", "12345", ValidationState::error(E::invalidLength)},
        {"7 digits", "1234567", ValidationState::error(E::tooLong)},
        {"a space among digits", "12 3", ValidationState::error(E::nonNumeric)},
        {"an ASCII letter", "12a4", ValidationState::error(E::nonNumeric)},
        {"a letter in a too-long PIN", "1234567a", ValidationState::error(E::nonNumeric)},
        {"full-width digits", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94",
         ValidationState::error(E::nonEnglish)},
        {"Arabic-Indic digits", "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", ValidationState::error(E::nonEnglish)},
        {"the ASCII test comes before the number test", "a\xC3\xA9", ValidationState::error(E::nonEnglish)},
    };
    // Each row's name is streamed into the failure message, so a failing case is identified
    // without a debugger.
    for (const Case& c : cases) {
        EXPECT_EQ(State::validatePIN(c.pin), c.expected) << c.name;
    }
}

// For the PIN method, updateValidationState runs the PIN rule on the one field the current step
// edits. A step with no field leaves the previous state untouched. The password method leaves
// validationState as it was.
TEST(CredentialRules, ValidationFollowsTheFieldOfTheCurrentStepForPINsOnly) {
    State state(UnlockMethod::pin, false);
    state.currentStep = SetupStep::confirmNew;
    state.newPIN = "1234";
    state.confirmPIN = "4321";  // differs from newPIN, yet a well-formed PIN: only Continue says mismatch
    state.updateValidationState();
    EXPECT_EQ(state.validationState, ValidationState::valid());

    state.confirmPIN.clear();
    state.newPIN = "12345";  // the step's field is empty: the other fields do not count
    state.updateValidationState();
    EXPECT_EQ(state.validationState, ValidationState::empty());

    // Success has no field to read, so an error set earlier, here mismatch, survives the update.
    state.currentStep = SetupStep::success;
    state.validationState = ValidationState::error(ValidationError::mismatch);
    state.updateValidationState();
    EXPECT_EQ(state.validationState, ValidationState::error(ValidationError::mismatch));

    // A 2-character newPIN would be tooShort under the PIN rule, yet the preset valid stays, which
    // shows the password flow never applies it.
    State password(UnlockMethod::password, false);
    password.newPIN = "12";
    password.validationState = ValidationState::valid();
    password.updateValidationState();
    EXPECT_EQ(password.validationState, ValidationState::valid());
}

// The first step is enterCurrent when an existing credential is flagged and enterNew otherwise,
// for every method. hasExistingPIN is set only for the pin method and hasExistingPassword only for
// password, so touchID with an existing credential starts at enterCurrent but raises neither flag.
TEST(CredentialRules, CreationSetsTheFlagOfItsMethodAndTheFirstStep) {
    struct Case {
        UnlockMethod method;
        bool hasExisting;
        SetupStep step;
        bool pinFlag;
        bool passwordFlag;
    };
    const Case cases[] = {
        {UnlockMethod::pin, true, SetupStep::enterCurrent, true, false},
        {UnlockMethod::pin, false, SetupStep::enterNew, false, false},
        {UnlockMethod::password, true, SetupStep::enterCurrent, false, true},
        {UnlockMethod::touchID, true, SetupStep::enterCurrent, false, false},
        {UnlockMethod::gesture, false, SetupStep::enterNew, false, false},
    };
    for (const Case& c : cases) {
        const State state(c.method, c.hasExisting);
        // rawValue and the flag go into the message because the method alone does not identify a
        // row.
        EXPECT_EQ(state.currentStep, c.step) << rawValue(c.method) << " " << c.hasExisting;
        EXPECT_EQ(state.hasExistingPIN, c.pinFlag) << rawValue(c.method);
        EXPECT_EQ(state.hasExistingPassword, c.passwordFlag) << rawValue(c.method);
    }
    // The default-constructed State must compare equal to a PIN flow with no existing credential.
    EXPECT_EQ(State(), State(UnlockMethod::pin, false));
}

// isValid is checked per method and step. PIN steps use digit count, and the bytes validatePIN
// reports as nonEnglish above count as valid digits here. Password entry of the current value
// needs one character, and a new one needs 8 characters rather than bytes. Confirmation needs
// equal, non-empty fields. Success is valid for pin and password only, and gesture is never valid.
TEST(CredentialRules, IsValidByMethodAndStep) {
    struct Case {
        const char* name;
        UnlockMethod method;
        SetupStep step;
        // A plain function pointer suffices because the lambdas capture nothing. Each row sets
        // only the fields its step reads.
        void (*fill)(State&);
        bool expected;
    };
    const Case cases[] = {
        {"PIN of 4 digits", UnlockMethod::pin, SetupStep::enterCurrent,
         [](State& s) { s.currentPIN = "1234"; }, true},
        {"PIN of 5 digits", UnlockMethod::pin, SetupStep::enterNew, [](State& s) { s.newPIN = "12345"; },
         false},
        {"PIN of 6 digits", UnlockMethod::pin, SetupStep::enterNew, [](State& s) { s.newPIN = "123456"; },
         true},
        {"PIN of any script's digits", UnlockMethod::pin, SetupStep::enterNew,
         [](State& s) { s.newPIN = "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4"; }, true},
        {"PIN with a letter", UnlockMethod::pin, SetupStep::enterNew, [](State& s) { s.newPIN = "12a4"; },
         false},
        {"PIN confirmation equal", UnlockMethod::pin, SetupStep::confirmNew,
         [](State& s) { s.newPIN = s.confirmPIN = "1234"; }, true},
        {"PIN confirmation differs", UnlockMethod::pin, SetupStep::confirmNew,
         [](State& s) {
             s.newPIN = "1234";
             s.confirmPIN = "1235";
         },
         false},
        {"PIN confirmation both empty", UnlockMethod::pin, SetupStep::confirmNew, [](State&) {}, false},
        {"PIN success", UnlockMethod::pin, SetupStep::success, [](State&) {}, true},
        {"current password of one character", UnlockMethod::password, SetupStep::enterCurrent,
         [](State& s) { s.currentPassword = "x"; }, true},
        {"new password of 7", UnlockMethod::password, SetupStep::enterNew,
         [](State& s) { s.newPassword = "abcdefg"; }, false},
        {"new password of 8", UnlockMethod::password, SetupStep::enterNew,
         [](State& s) { s.newPassword = "abcdefgh"; }, true},
        {"new password of 8 bytes but 7 characters", UnlockMethod::password, SetupStep::enterNew,
         [](State& s) { s.newPassword = "abcde\xC3\xA9"; }, false},
        {"password confirmation equal", UnlockMethod::password, SetupStep::confirmNew,
         [](State& s) { s.newPassword = s.confirmPassword = "abcdefgh"; }, true},
        {"password success", UnlockMethod::password, SetupStep::success, [](State&) {}, true},
        {"touchID success", UnlockMethod::touchID, SetupStep::success, [](State&) {}, false},
        {"gesture enterNew", UnlockMethod::gesture, SetupStep::enterNew, [](State& s) { s.newPIN = "1234"; },
         false},
    };
    // Every row starts from a fresh flow with no existing credential and then forces the step, so
    // the constructor's choice of first step plays no part.
    for (const Case& c : cases) {
        State state(c.method, false);
        state.currentStep = c.step;
        c.fill(state);
        EXPECT_EQ(state.isValid(), c.expected) << c.name;
    }
}

// stepText formats "step n of total" with total 2 when no credential exists and 3 when one does.
// enterCurrent then counts as step 1, pushing enterNew to 2 and confirmNew to 3. Success, touchID
// and gesture yield an empty string.
TEST(CredentialRules, StepCaptionCountsTheVerificationStepOnlyWhenACredentialExists) {
    struct Case {
        UnlockMethod method;
        bool hasExisting;
        SetupStep step;
        // nullopt stands for an empty caption.
        std::optional<std::pair<int, int>> caption;
    };
    const Case cases[] = {
        {UnlockMethod::pin, false, SetupStep::enterNew, std::pair(1, 2)},
        {UnlockMethod::pin, false, SetupStep::confirmNew, std::pair(2, 2)},
        {UnlockMethod::pin, true, SetupStep::enterCurrent, std::pair(1, 3)},
        {UnlockMethod::pin, true, SetupStep::enterNew, std::pair(2, 3)},
        {UnlockMethod::pin, true, SetupStep::confirmNew, std::pair(3, 3)},
        {UnlockMethod::pin, true, SetupStep::success, std::nullopt},
        {UnlockMethod::password, true, SetupStep::enterNew, std::pair(2, 3)},
        {UnlockMethod::password, false, SetupStep::confirmNew, std::pair(2, 2)},
        {UnlockMethod::touchID, false, SetupStep::enterNew, std::nullopt},
        {UnlockMethod::gesture, true, SetupStep::enterCurrent, std::nullopt},
    };
    for (const Case& c : cases) {
        State state(c.method, c.hasExisting);
        state.currentStep = c.step;
        // The expected text goes through the same localization key, so the test holds in any
        // language.
        const std::string expected =
            c.caption ? localizedFormat("credential.step", c.caption->first, c.caption->second)
                      : std::string();
        EXPECT_EQ(state.stepText(), expected)
            << rawValue(c.method) << " existing=" << c.hasExisting << " " << caseName(c.step);
    }
}

// Titles depend on whether a credential exists: the PIN enterNew title is setNew with an existing
// credential and setCode without one. The subtitle for the same step does not change. touchID and
// gesture get "Set " plus the display name and an empty subtitle whatever the step.
TEST(CredentialRules, TitlesAndSubtitlesByMethodStepAndExistingCredential) {
    struct Case {
        UnlockMethod method;
        bool hasExisting;
        SetupStep step;
        std::string title;
        std::string subtitle;
    };
    const Case cases[] = {
        {UnlockMethod::pin, true, SetupStep::enterCurrent, localized("credential.pin.enterCurrent"),
         localized("credential.pin.enterCurrentSubtitle")},
        {UnlockMethod::pin, true, SetupStep::enterNew, localized("credential.pin.setNew"),
         localized("credential.pin.enterNewSubtitle")},
        {UnlockMethod::pin, false, SetupStep::enterNew, localized("credential.pin.setCode"),
         localized("credential.pin.enterNewSubtitle")},
        {UnlockMethod::pin, false, SetupStep::success, localized("credential.pin.success"),
         localized("credential.pin.successSubtitle")},
        {UnlockMethod::password, true, SetupStep::enterCurrent,
         localized("credential.password.verifyCurrent"),
         localized("credential.password.enterCurrentSubtitle")},
        {UnlockMethod::password, true, SetupStep::enterNew, localized("credential.password.setNew"),
         localized("credential.password.enterNewSubtitle")},
        {UnlockMethod::password, false, SetupStep::enterNew, localized("credential.password.set"),
         localized("credential.password.enterNewSubtitle")},
        {UnlockMethod::password, false, SetupStep::confirmNew, localized("credential.password.confirm"),
         localized("credential.password.confirmSubtitle")},
        {UnlockMethod::touchID, false, SetupStep::enterNew, "Set " + displayName(UnlockMethod::touchID), ""},
        {UnlockMethod::gesture, false, SetupStep::success, "Set " + displayName(UnlockMethod::gesture), ""},
    };
    for (const Case& c : cases) {
        State state(c.method, c.hasExisting);
        state.currentStep = c.step;
        EXPECT_EQ(state.title(), c.title) << rawValue(c.method) << " " << caseName(c.step);
        EXPECT_EQ(state.subtitle(), c.subtitle) << rawValue(c.method) << " " << caseName(c.step);
    }
}

// Two-entry form: firstEntryError stays nullopt while the entry is empty and gives the 8-character
// message below 8. secondEntryError is nullopt while the second entry is empty or equal, and gives
// the mismatch text otherwise. entriesMatch is false when both are empty.
TEST(CredentialRules, TwoEntryFormChecks) {
    State password(UnlockMethod::password, false);
    EXPECT_FALSE(password.entriesMatch());  // both empty
    EXPECT_EQ(password.firstEntryError(), std::nullopt);
    password.firstEntry = "abcdefg";
    EXPECT_EQ(password.firstEntryError(), localized("credential.password.mustBe8chars"));
    EXPECT_FALSE(password.isFirstEntryValid());
    password.firstEntry = "abcdefgh";
    EXPECT_EQ(password.firstEntryError(), std::nullopt);
    EXPECT_TRUE(password.isFirstEntryValid());
    EXPECT_EQ(password.secondEntryError(), std::nullopt);
    password.secondEntry = "abcdefgX";
    EXPECT_EQ(password.secondEntryError(), localized("credential.doesNotMatch"));
    password.secondEntry = "abcdefgh";
    EXPECT_TRUE(password.entriesMatch());
    EXPECT_EQ(password.secondEntryError(), std::nullopt);

    // For touchID and gesture the first entry is never valid, however long, and no error text is
    // produced.
    for (UnlockMethod method : {UnlockMethod::touchID, UnlockMethod::gesture}) {
        State other(method, false);
        other.firstEntry = "a long enough entry";
        EXPECT_FALSE(other.isFirstEntryValid()) << rawValue(method);
        EXPECT_EQ(other.firstEntryError(), std::nullopt) << rawValue(method);
    }
}

}  // namespace
}  // namespace lumenvale
