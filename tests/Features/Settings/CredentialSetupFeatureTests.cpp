// The credential set-up flow against the in-memory keyring, with the test clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeKeychain.h"
#include "Clients/KeychainClient.h"
#include "Features/Settings/CredentialSetupFeature.h"
#include "Features/Settings/StoredCredentials.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using F = CredentialSetupFeature;
using State = F::State;
using Store = testing::TestStore<F>;
using testing::LogCapture;
using Operation = FakeKeychain::Operation;
using Items = std::map<std::string, std::string>;

// Canned keychain errors; their descriptions appear as "retrieveFailed(-25293)" and
// "storeFailed(-2070)" in the log lines and messages the tests expect.
const KeychainError kRefusedRead{KeychainError::Kind::retrieveFailed, -25293};
const KeychainError kFailedStore{KeychainError::Kind::storeFailed, -2070};

// Builds the dependency override passed to each Store so the feature's keychain client is this
// fake; the captured shared_ptr keeps the fake alive while the store holds the lambda, and the
// test reads the same items and calls.
auto withKeychain(const std::shared_ptr<FakeKeychain>& keychain) {
    return [keychain](DependencyValues& d) {
        d.set<KeychainClientKey>(keychain->client());
    };
}

// No log line may carry what the user typed.
void expectNoSecretLogged(const LogCapture& logs, std::initializer_list<const char*> secrets) {
    // Every line is checked against every secret, so each leaked credential gives its own failed
    // expectation.
    for (const auto& line : logs.lines()) {
        for (const char* secret : secrets) {
            EXPECT_EQ(line.message.find(secret), std::string::npos) << "a log line holds a typed credential";
        }
    }
}

TEST(CredentialSetupFeature, FirstPINIsEnteredConfirmedStoredOnceAndTheFlowClosesAfterThreeSeconds) {
    LogCapture logs;
    auto keychain = FakeKeychain::make();
    Store store(State(UnlockMethod::pin, false), {}, withKeychain(keychain));

    // The check runs as an effect; with an empty fake its answer, existingPINChecked false, is
    // received as the next action.
    store.send(F::checkExistingPIN{}, [](State& s) { s.isCheckingKeychain = true; });
    store.receive(F::existingPINChecked{false}, [](State& s) { s.isCheckingKeychain = false; });
    // Two digits are flagged tooShort while four are valid, and the step does not move until
    // Continue.
    store.send(F::newPINChanged{"12"}, [](State& s) {
        s.newPIN = "12";
        s.validationState = ValidationState::error(ValidationError::tooShort);
    });
    store.send(F::newPINChanged{"1234"}, [](State& s) {
        s.newPIN = "1234";
        s.validationState = ValidationState::valid();
    });
    store.send(F::continueButtonTapped{}, [](State& s) {
        s.currentStep = SetupStep::confirmNew;
        s.validationState = ValidationState::empty();
    });
    store.send(F::confirmPINChanged{"1234"}, [](State& s) {
        s.confirmPIN = "1234";
        s.validationState = ValidationState::valid();
    });
    // The confirmation matches, so Continue starts the save and marks isSaving until
    // credentialSaved arrives.
    store.send(F::continueButtonTapped{}, [](State& s) { s.isSaving = true; });
    store.receive<F::credentialSaved>([](State& s) {
        s.isSaving = false;
        s.currentStep = SetupStep::success;
        s.showingSuccess = true;
    });
    // storesExactly compares the whole item map, so a stray extra item fails too, and the single
    // setString shows the save was written once.
    EXPECT_TRUE(testing::storesExactly(keychain->items, Items{{"pin", "1234"}}));
    EXPECT_EQ(keychain->callsOf(Operation::setString).size(), 1u);

    // Splitting three seconds into 2999 ms and 1 ms shows the dismiss timer does not fire early:
    // an action at 2999 ms would be left unreceived.
    store.advance(2999ms);
    store.advance(1ms);
    store.receive<F::autoDismissTimerFired>([](State& s) { s.shouldDismiss = true; });
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

TEST(CredentialSetupFeature, AStoredPINMustBeVerifiedFirstAndAWrongOneCanBeRetried) {
    LogCapture logs;
    auto keychain = FakeKeychain::make({{"pin", "1234"}});
    Store store(State(UnlockMethod::pin, true), {}, withKeychain(keychain));

    store.send(F::checkExistingPIN{}, [](State& s) { s.isCheckingKeychain = true; });
    store.receive(F::existingPINChecked{true}, [](State& s) { s.isCheckingKeychain = false; });
    store.send(F::currentPINChanged{"4321"}, [](State& s) {
        s.currentPIN = "4321";
        s.validationState = ValidationState::valid();
    });
    // Continue changes no state itself; the verification result comes back as currentPINVerified.
    store.send(F::continueButtonTapped{});
    // A wrong PIN empties the entry and its validation and shows the try-again message, leaving
    // the step at entering the current PIN.
    store.receive(F::currentPINVerified{false}, [](State& s) {
        s.errorMessage = localized("credential.pin.incorrectTryAgain");
        s.currentPIN.clear();
        s.validationState = ValidationState::empty();
    });
    // Typing clears the message; the same text again changes nothing.
    store.send(F::currentPINChanged{"1234"}, [](State& s) {
        s.currentPIN = "1234";
        s.validationState = ValidationState::valid();
        s.errorMessage.reset();
    });
    store.send(F::currentPINChanged{"1234"});
    store.send(F::continueButtonTapped{});
    store.receive(F::currentPINVerified{true}, [](State& s) {
        s.currentStep = SetupStep::enterNew;
        s.currentPIN.clear();
        s.validationState = ValidationState::empty();
    });
    // Verification only reads: nothing is written to the keychain.
    EXPECT_EQ(keychain->callsOf(Operation::setString).size(), 0u);
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

TEST(CredentialSetupFeature, AReadErrorDuringVerificationCountsAsAWrongEntryAndIsLogged) {
    LogCapture logs;
    auto keychain = FakeKeychain::make({{"password", "correct horse"}});
    State start(UnlockMethod::password, true);
    // Starting with the password already typed lets Continue go straight to verification, with no
    // existence check sent.
    start.currentPassword = "correct horse";
    Store store(start, {}, withKeychain(keychain));
    // once() makes only the next read fail, which here is the verification read.
    keychain->getFailure.once(kRefusedRead);

    store.send(F::continueButtonTapped{});
    store.receive(F::currentPasswordVerified{false}, [](State& s) {
        s.errorMessage = localized("credential.password.incorrectTryAgain");
        s.currentPassword.clear();
    });
    // The error is logged with its description, yet the flow treats it as a wrong entry rather
    // than a separate failure.
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "Keychain error: retrieveFailed(-25293)")) << logs;
    expectNoSecretLogged(logs, {"correct horse"});
}

// Fault mended: the existence check, which reads no secret, counts an empty item as stored, and no current
// entry could ever match it: the set-up had no way out. Its verification treats it as none stored.
TEST(CredentialSetupFeature, AnEmptyStoredCredentialIsNoneStoredAndTheNewOneIsSetWithoutIt) {
    // Each row holds the action typing the current credential, its expected state, the state
    // expected once the empty stored item counts as absent, and the warning that must be logged.
    const struct {
        UnlockMethod method;
        F::Action typeCurrent;
        std::function<void(State&)> typed;
        std::function<void(State&)> noneStored;
        const char* line;
    } cases[] = {
        {UnlockMethod::pin, F::currentPINChanged{"1234"},
         [](State& s) {
             s.currentPIN = "1234";
             s.validationState = ValidationState::valid();
         },
         [](State& s) {
             s.hasExistingPIN = false;
             s.currentStep = SetupStep::enterNew;
             s.currentPIN.clear();
             s.validationState = ValidationState::empty();
         },
         "Keychain check: the stored PIN is empty - treating it as none stored"},
        {UnlockMethod::password, F::currentPasswordChanged{"correct horse"},
         [](State& s) { s.currentPassword = "correct horse"; },
         [](State& s) {
             s.hasExistingPassword = false;
             s.currentStep = SetupStep::enterNew;
             s.currentPassword.clear();
         },
         "Keychain check: the stored password is empty - treating it as none stored"},
    };
    for (const auto& c : cases) {
        // The item key is the method's raw value, the same key the final map check uses for the
        // new credential.
        const std::string account(rawValue(c.method));
        SCOPED_TRACE(account);
        LogCapture logs;
        // The item exists but holds an empty string.
        auto keychain = FakeKeychain::make({{account, ""}});
        Store store(State(c.method, true), {}, withKeychain(keychain));

        const bool isPIN = c.method == UnlockMethod::pin;
        store.send(c.typeCurrent, c.typed);
        // Continue here answers with a check result of false rather than a verification result,
        // dropping the flow to entering a new credential and clearing what was typed.
        store.send(F::continueButtonTapped{});
        if (isPIN) {
            store.receive(F::existingPINChecked{false}, c.noneStored);
        } else {
            store.receive(F::existingPasswordChecked{false}, c.noneStored);
        }
        // The whole log is compared, so exactly this one warning is allowed.
        EXPECT_EQ(logs.lines(), (std::vector<LogCapture::Line>{{FileLogLevel::warning, c.line}}));
        expectNoSecretLogged(logs, {"1234", "correct horse"});

        // The new credential follows without any current one.
        const std::string fresh = isPIN ? "2468" : "abcdefgh";
        store.send(isPIN ? F::Action(F::newPINChanged{fresh}) : F::Action(F::newPasswordChanged{fresh}),
                   [&](State& s) {
                       if (isPIN) {
                           s.newPIN = fresh;
                           s.validationState = ValidationState::valid();
                       } else {
                           s.newPassword = fresh;
                       }
                   });
        store.send(F::continueButtonTapped{}, [&](State& s) {
            s.currentStep = SetupStep::confirmNew;
            s.validationState = ValidationState::empty();
        });
        store.send(
            isPIN ? F::Action(F::confirmPINChanged{fresh}) : F::Action(F::confirmPasswordChanged{fresh}),
            [&](State& s) {
                if (isPIN) {
                    s.confirmPIN = fresh;
                    s.validationState = ValidationState::valid();
                } else {
                    s.confirmPassword = fresh;
                }
            });
        store.send(F::continueButtonTapped{}, [](State& s) { s.isSaving = true; });
        store.receive<F::credentialSaved>([](State& s) {
            s.isSaving = false;
            s.currentStep = SetupStep::success;
            s.showingSuccess = true;
        });
        // The empty item is replaced, leaving only the new credential under the same key.
        EXPECT_TRUE(testing::storesExactly(keychain->items, Items{{account, fresh}}));
        store.send(F::successConfirmTapped{}, [](State& s) { s.shouldDismiss = true; });
    }
}

// The confirmation has the right length but differs from newPIN.
TEST(CredentialSetupFeature, AnUnequalPINConfirmationIsEmptiedAndMarkedWithoutAMessage) {
    auto keychain = FakeKeychain::make();
    State start(UnlockMethod::pin, false);
    start.currentStep = SetupStep::confirmNew;
    start.newPIN = "123456";
    Store store(start, {}, withKeychain(keychain));

    store.send(F::confirmPINChanged{"654321"}, [](State& s) {
        s.confirmPIN = "654321";
        s.validationState = ValidationState::valid();
    });
    store.send(F::continueButtonTapped{}, [](State& s) {
        // A mismatch marks the validation and empties the confirmation but sets no errorMessage;
        // the step stays at confirmNew.
        s.validationState = ValidationState::error(ValidationError::mismatch);
        s.confirmPIN.clear();
    });
    // No keychain call of any kind, not even a read.
    EXPECT_TRUE(keychain->calls.empty());
}

TEST(CredentialSetupFeature, PasswordRulesAtEachStep) {
    auto keychain = FakeKeychain::make();
    Store store(State(UnlockMethod::password, false), {}, withKeychain(keychain));

    // Seven characters: the text is taken, but Continue refuses it with the eight-character
    // message.
    store.send(F::newPasswordChanged{"abcdefg"}, [](State& s) { s.newPassword = "abcdefg"; });
    store.send(F::continueButtonTapped{},
               [](State& s) { s.errorMessage = localized("credential.password.mustBe8chars"); });
    // Eight characters pass, and the new text clears the earlier message.
    store.send(F::newPasswordChanged{"abcdefgh"}, [](State& s) {
        s.newPassword = "abcdefgh";
        s.errorMessage.reset();
    });
    store.send(F::continueButtonTapped{}, [](State& s) { s.currentStep = SetupStep::confirmNew; });
    store.send(F::confirmPasswordChanged{"abcdefgX"}, [](State& s) { s.confirmPassword = "abcdefgX"; });
    // A mismatched confirmation shows its message and empties only the confirmation; newPassword
    // stays.
    store.send(F::continueButtonTapped{}, [](State& s) {
        s.errorMessage = localized("credential.password.doNotMatch");
        s.confirmPassword.clear();
    });
    store.send(F::confirmPasswordChanged{"abcdefgh"}, [](State& s) {
        s.confirmPassword = "abcdefgh";
        s.errorMessage.reset();
    });
    store.send(F::continueButtonTapped{}, [](State& s) { s.isSaving = true; });
    store.receive<F::credentialSaved>([](State& s) {
        s.isSaving = false;
        s.currentStep = SetupStep::success;
        s.showingSuccess = true;
    });
    EXPECT_TRUE(testing::storesExactly(keychain->items, Items{{"password", "abcdefgh"}}));
    // Continue on the success step is Done.
    store.send(F::continueButtonTapped{});
    store.receive<F::successConfirmTapped>([](State& s) { s.shouldDismiss = true; });
}

TEST(CredentialSetupFeature, AFailedSaveShowsItsReasonKeepsTheStepAndContinueSavesAgain) {
    LogCapture logs;
    auto keychain = FakeKeychain::make({{"pin", "1111"}});
    State start(UnlockMethod::pin, false);
    start.currentStep = SetupStep::confirmNew;
    // The flow starts at confirmation with matching entries while an older PIN is stored.
    start.newPIN = start.confirmPIN = "2468";
    start.validationState = ValidationState::valid();
    Store store(start, {}, withKeychain(keychain));
    // Only the first write fails, so the retry below succeeds.
    keychain->setFailure.once(kFailedStore);

    store.send(F::continueButtonTapped{}, [](State& s) { s.isSaving = true; });
    // The failure keeps the step at confirmNew and shows the error description inside the
    // localized save-failed message.
    store.receive(F::saveFailed{kFailedStore.description()}, [](State& s) {
        s.isSaving = false;
        s.errorMessage = localizedFormat("credential.saveFailed", kFailedStore.description());
    });
    // The failed write leaves the old PIN in place.
    EXPECT_TRUE(testing::storesExactly(keychain->items, Items{{"pin", "1111"}}));
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "Failed to save PIN: storeFailed(-2070)")) << logs;

    // Continue retries with the same entries; success also clears the earlier error message.
    store.send(F::continueButtonTapped{}, [](State& s) { s.isSaving = true; });
    store.receive<F::credentialSaved>([](State& s) {
        s.isSaving = false;
        s.currentStep = SetupStep::success;
        s.showingSuccess = true;
        s.errorMessage.reset();
    });
    EXPECT_TRUE(testing::storesExactly(keychain->items, Items{{"pin", "2468"}}));
    // Neither the new nor the old PIN appears in the error line or anywhere else in the log.
    expectNoSecretLogged(logs, {"2468", "1111"});
    store.advance(3s);
    store.receive<F::autoDismissTimerFired>([](State& s) { s.shouldDismiss = true; });
}

TEST(CredentialSetupFeature, DoneWithinThreeSecondsClosesAtOnceAndTheTimerNeverFires) {
    auto keychain = FakeKeychain::make();
    State start(UnlockMethod::pin, false);
    start.currentStep = SetupStep::confirmNew;
    start.newPIN = start.confirmPIN = "2468";
    Store store(start, {}, withKeychain(keychain));

    store.send(F::continueButtonTapped{}, [](State& s) { s.isSaving = true; });
    store.receive<F::credentialSaved>([](State& s) {
        s.isSaving = false;
        s.currentStep = SetupStep::success;
        s.showingSuccess = true;
    });
    // Two seconds in, the dismiss timer is still pending when Done is tapped.
    store.advance(2s);
    store.send(F::successConfirmTapped{}, [](State& s) { s.shouldDismiss = true; });
    store.advance(10s);  // a firing timer would be an unexpected action at the end
}

TEST(CredentialSetupFeature, TheCharacterWarningStaysTwoSecondsAfterTheLastRefusal) {
    // No keychain override: this test only drives the warning timer.
    Store store(State(UnlockMethod::password, false));
    store.send(F::showInvalidCharacterWarning{}, [](State& s) { s.showInvalidCharacterWarning = true; });
    store.advance(1s);
    // Already shown, so no state change, but the hide timer starts again from this refusal.
    store.send(F::showInvalidCharacterWarning{});
    // From the second refusal at 1 s these bring the clock to 3 s; a timer still running from the
    // first refusal would fire at 2 s and leave an extra action.
    store.advance(1500ms);
    store.advance(500ms);
    store.receive<F::hideInvalidCharacterWarning>([](State& s) { s.showInvalidCharacterWarning = false; });
}

TEST(CredentialSetupFeature, CancelResetsTheFlowAndCloses) {
    auto keychain = FakeKeychain::make();
    State start(UnlockMethod::pin, true);
    start.currentStep = SetupStep::confirmNew;
    start.newPIN = "1234";
    start.confirmPIN = "12";
    start.errorMessage = "something";
    Store store(start, {}, withKeychain(keychain));
    // Cancel resets the entries and the message, clears hasExistingPIN, returns to enterNew and
    // asks to dismiss, all without reading or writing the keychain.
    store.send(F::cancelButtonTapped{}, [](State& s) {
        s.currentStep = SetupStep::enterNew;
        s.newPIN.clear();
        s.confirmPIN.clear();
        s.errorMessage.reset();
        s.hasExistingPIN = false;
        s.shouldDismiss = true;
    });
    EXPECT_TRUE(keychain->calls.empty());
}

TEST(CredentialSetupFeature, TheTwoEntryFormNeverReachesItsSave) {
    // Methods that use the first and second entry fields instead of a PIN or password.
    for (UnlockMethod method : {UnlockMethod::touchID, UnlockMethod::gesture}) {
        auto keychain = FakeKeychain::make();
        Store store(State(method, false), {}, withKeychain(keychain));
        store.send(F::firstEntryChanged{"a long enough entry"},
                   [](State& s) { s.firstEntry = "a long enough entry"; });
        // Even a long entry is refused with the generic invalid-input message.
        store.send(F::continueButtonTapped{},
                   [](State& s) { s.errorMessage = localized("credential.invalidInput"); });
        // The same text again still clears the message: any change to the first entry drops the
        // error.
        store.send(F::firstEntryChanged{"a long enough entry"}, [](State& s) { s.errorMessage.reset(); });
        // The form never reaches its confirmation step, and the keychain is never touched.
        EXPECT_FALSE(store.state().isConfirming) << rawValue(method);
        EXPECT_TRUE(keychain->calls.empty()) << rawValue(method);
    }
}

// --- a keyring that cannot be read

TEST(CredentialSetupFeature, ARefusedReadKeepsWhatTheFlowKnewAndBlocksTheChangeUntilACheckAnswers) {
    struct Case {
        const char* name;
        // hasExisting decides where the flow waits after the failed check.
        bool hasExisting;  // what the settings page believed
        SetupStep stepAfterFailure;
    };
    const Case cases[] = {
        {"believed absent: the flow stays blocked where it is", false, SetupStep::enterNew},
        {"believed present: the current PIN must still be verified", true, SetupStep::enterCurrent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        auto keychain = FakeKeychain::make({{"pin", "1234"}});
        // Only the first existence check fails; the check sent again by Continue reads normally
        // and finds the stored PIN.
        keychain->isStoredFailure.once(kRefusedRead);
        Store store(State(UnlockMethod::pin, c.hasExisting), {}, withKeychain(keychain));
        const std::string message = localizedFormat("credential.checkFailed", kRefusedRead.description());

        store.send(F::checkExistingPIN{}, [](State& s) { s.isCheckingKeychain = true; });
        // The step follows the earlier belief: enterNew if no PIN was believed stored,
        // enterCurrent if one was, with the failure reason shown.
        store.receive(F::existenceCheckFailed{UnlockMethod::pin, kRefusedRead.description()}, [&](State& s) {
            s.isCheckingKeychain = false;
            s.existenceCheckFailed = true;
            s.errorMessage = message;
            s.currentStep = c.stepAfterFailure;
        });
        EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Keychain check failed: retrieveFailed(-25293)"))
            << logs;
        // The failure must not be logged as if no PIN existed.
        EXPECT_FALSE(logs.contains("assuming no PIN")) << logs;

        // Typing keeps the reason on screen; Continue asks the keyring again instead of going on.
        store.send(F::newPINChanged{"5678"}, [](State& s) {
            s.newPIN = "5678";
            // updateValidationState runs on the expected state, so this expectation follows
            // whatever the feature's own rule gives for "5678".
            s.updateValidationState();
        });
        // While the failure flag is set, Continue starts a new check instead of moving on.
        store.send(F::continueButtonTapped{}, [](State& s) { s.isCheckingKeychain = true; });
        // A successful check clears the failure and its message and, since a PIN is stored,
        // demands the current PIN.
        store.receive(F::existingPINChecked{true}, [](State& s) {
            s.isCheckingKeychain = false;
            s.hasExistingPIN = true;
            s.currentStep = SetupStep::enterCurrent;
            s.existenceCheckFailed = false;
            s.errorMessage.reset();
        });
        EXPECT_TRUE(testing::storesExactly(keychain->items, Items{{"pin", "1234"}}));
        // No write happened, so the stored PIN is never replaced without verification.
        EXPECT_TRUE(keychain->callsOf(Operation::setString).empty());
    }
}

TEST(CredentialSetupFeature, NoStepGoesOnWhileTheExistenceCheckRuns) {
    auto keychain = FakeKeychain::make({{"pin", "1234"}});
    State start(UnlockMethod::pin, false);
    start.newPIN = "5678";
    Store store(start, {}, withKeychain(keychain));
    // The gate holds the existence read until release, keeping isCheckingKeychain true meanwhile.
    keychain->isStoredGate.hold();

    store.send(F::checkExistingPIN{}, [](State& s) { s.isCheckingKeychain = true; });
    // Neither Continue nor advanceToNextStep may change state while the check runs.
    store.send(F::continueButtonTapped{});
    store.send(F::advanceToNextStep{});
    keychain->isStoredGate.release();
    // Only the check's answer moves the flow, to enterCurrent because a PIN is stored; the typed
    // newPIN is kept but not saved.
    store.receive(F::existingPINChecked{true}, [](State& s) {
        s.isCheckingKeychain = false;
        s.hasExistingPIN = true;
        s.currentStep = SetupStep::enterCurrent;
    });
}

// --- Cancel while the keyring holds a save open

TEST(CredentialSetupFeature, CancelWaitsForARunningSaveWhoseAnswerDecidesTheFlow) {
    struct Case {
        const char* name;
        bool saveFails;
        Items itemsAfter;
    };
    const Case cases[] = {
        {"the save lands: success, nothing reset behind the user's back",
         false,
         {{"password", "new secret!"}}},
        {"the save fails: the old password stays and Cancel works again",
         true,
         {{"password", "old secret!"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto keychain = FakeKeychain::make({{"password", "old secret!"}});
        // The gate holds the write, keeping isSaving true while Cancel and Continue are sent.
        keychain->setGate.hold();
        if (c.saveFails) {
            keychain->setFailure.once(kFailedStore);
        }
        State start(UnlockMethod::password, true);
        start.currentStep = SetupStep::confirmNew;
        start.newPassword = start.confirmPassword = "new secret!";
        Store store(start, {}, withKeychain(keychain));

        store.send(F::continueButtonTapped{}, [](State& s) { s.isSaving = true; });
        // Cancel is ignored while the save is open.
        store.send(F::cancelButtonTapped{});
        store.send(F::continueButtonTapped{});  // no second save either
        // Exactly one write waits at the gate.
        EXPECT_EQ(keychain->setGate.waitingCount(), 1u);
        keychain->setGate.release();
        if (c.saveFails) {
            store.receive<F::saveFailed>([](State& s) {
                s.isSaving = false;
                s.errorMessage = localizedFormat("credential.saveFailed", kFailedStore.description());
            });
            // Once the save has failed, Cancel works: a full reset and dismiss.
            store.send(F::cancelButtonTapped{}, [](State& s) {
                s.currentStep = SetupStep::enterNew;
                s.newPassword.clear();
                s.confirmPassword.clear();
                s.errorMessage.reset();
                s.hasExistingPassword = false;
                s.shouldDismiss = true;
            });
        } else {
            store.receive<F::credentialSaved>([](State& s) {
                s.isSaving = false;
                s.currentStep = SetupStep::success;
                s.showingSuccess = true;
            });
            // The successful save keeps its usual three-second dismiss timer.
            store.advance(3s);
            store.receive<F::autoDismissTimerFired>([](State& s) { s.shouldDismiss = true; });
        }
        EXPECT_TRUE(testing::storesExactly(keychain->items, c.itemsAfter));
        // One write in either case: neither Cancel nor the second Continue started another.
        EXPECT_EQ(keychain->callsOf(Operation::setString).size(), 1u);
    }
}

// --- what nothing sends

TEST(CredentialSetupFeature, TheAccessTestReportsAFailureInTheMessageAndTheLog) {
    LogCapture logs;
    auto keychain = FakeKeychain::make();
    // Makes only the next access test fail.
    keychain->validateFailure.once();
    Store store(State(UnlockMethod::pin, false), {}, withKeychain(keychain));
    store.send(F::validateKeychainAccess{}, [](State& s) { s.isCheckingKeychain = true; });
    store.receive(F::keychainAccessValidated{false}, [](State& s) {
        s.isCheckingKeychain = false;
        // The access check is recorded as done and failed, and its message is shown.
        s.keychainAccessValidated = true;
        s.keychainAccessFailed = true;
        s.errorMessage = localized("error.keychainAccessFailed");
    });
    EXPECT_TRUE(logs.contains(FileLogLevel::error,
                              "🔐 Keychain access validation FAILED - credential setup may not work"))
        << logs;
}

TEST(CredentialSetupFeature, AdvanceToNextStepVerifiesThenConfirmsThenSavesWithoutLogging) {
    LogCapture logs;
    auto keychain = FakeKeychain::make({{"pin", "1234"}});
    State start(UnlockMethod::pin, true);
    start.currentPIN = "1234";
    Store store(start, {}, withKeychain(keychain));

    // At enterCurrent, advanceToNextStep emits verifyCurrentPIN, which reads the keychain and
    // reports currentPINVerified.
    store.send(F::advanceToNextStep{});
    store.receive<F::verifyCurrentPIN>();
    store.receive(F::currentPINVerified{true}, [](State& s) {
        s.currentStep = SetupStep::enterNew;
        s.currentPIN.clear();
    });
    store.send(F::newPINChanged{"9876"}, [](State& s) {
        s.newPIN = "9876";
        s.validationState = ValidationState::valid();
    });
    // At enterNew it moves straight to confirmNew with no effect.
    store.send(F::advanceToNextStep{}, [](State& s) {
        s.currentStep = SetupStep::confirmNew;
        s.validationState = ValidationState::empty();
    });
    store.send(F::confirmPINChanged{"9876"}, [](State& s) {
        s.confirmPIN = "9876";
        s.validationState = ValidationState::valid();
    });
    keychain->setFailure.once(kFailedStore);
    // At confirmNew it emits saveButtonTapped, which starts the save; the forced failure then
    // arrives as saveFailed.
    store.send(F::advanceToNextStep{});
    store.receive<F::saveButtonTapped>([](State& s) { s.isSaving = true; });
    store.receive<F::saveFailed>([](State& s) {
        s.isSaving = false;
        s.errorMessage = localizedFormat("credential.saveFailed", kFailedStore.description());
    });
    // This path expects no log line at all, the failed save included.
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

}  // namespace
}  // namespace lumenvale

namespace lumenvale {
namespace {

// A failing test prints states and actions: what the user typed must not show up there.
TEST(CredentialSetupFeature, PrintedStatesAndActionsHideTypedCredentials) {
    State state(UnlockMethod::password, true);
    // Every credential field holds a secret, so any field a printer shows verbatim would be
    // caught.
    state.currentPIN = state.newPIN = state.confirmPIN = "97531";
    state.currentPassword = state.newPassword = state.confirmPassword = "hunter2!";
    state.firstEntry = state.secondEntry = "hunter2!";
    const F::Action actions[] = {F::currentPINChanged{"97531"},     F::newPINChanged{"97531"},
                                 F::confirmPINChanged{"97531"},     F::currentPasswordChanged{"hunter2!"},
                                 F::newPasswordChanged{"hunter2!"}, F::confirmPasswordChanged{"hunter2!"},
                                 F::firstEntryChanged{"hunter2!"},  F::secondEntryChanged{"hunter2!"}};
    std::vector<std::string> printed{::testing::PrintToString(state)};
    for (const F::Action& action : actions) {
        printed.push_back(::testing::PrintToString(action));
        // Each action is printed both as the variant and, through std::visit, as its single
        // alternative, so both kinds of printer are checked.
        std::visit([&](const auto& a) { printed.push_back(::testing::PrintToString(a)); }, action);
    }
    for (const std::string& text : printed) {
        EXPECT_EQ(text.find("97531"), std::string::npos);
        EXPECT_EQ(text.find("hunter2"), std::string::npos);
    }
    // The length is shown in its place: "hunter2!" is eight bytes.
    EXPECT_THAT(printed.front(), ::testing::HasSubstr("newPassword=<8 bytes>"));
}

}  // namespace
}  // namespace lumenvale
