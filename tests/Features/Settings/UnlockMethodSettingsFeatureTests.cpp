// The unlock-method page's logic against the in-memory keyring, a scripted fingerprint reader and in-memory
// user defaults.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeKeychain.h"
#include "Clients/Fakes/FakeLocalAuth.h"
#include "Features/Settings/CredentialSetupFeature.h"
#include "Features/Settings/MissingReaderNote.h"
#include "Features/Settings/UnlockMethodSettingsFeature.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/OnceNote.h"
#include "Services/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

using F = UnlockMethodSettingsFeature;
using State = F::State;
using TouchIDStatus = F::TouchIDStatus;
using Biometry = LocalAuthClient::BiometryType;
using AuthKind = LocalAuthClient::AuthError::Kind;
using Items = std::map<std::string, std::string>;
using Operation = FakeKeychain::Operation;
using testing::LogCapture;

// Used both as a failure scripted into the fake keyring and, through description(), as the text
// expected in log lines and check results, such as "retrieveFailed(-25293)".
const KeychainError kRefusedRead{KeychainError::Kind::retrieveFailed, -25293};

// Builds the delegate action by which the page asks to switch the unlock method; receiving it
// asserts which fallback or choice the page made.
F::delegate asksFor(UnlockMethod method) {
    return F::delegate{F::Delegate::setUnlockMethod{method}};
}

// Must match the feature's warning word for word, because tests look it up by exact text. For a
// PIN method with nothing saved it ends "(available: true, configured: false)".
std::string invalidMethodLine(UnlockMethod method, bool available, bool configured) {
    return "Current unlock method '" + displayName(method) +
           "' is invalid (available: " + (available ? "true" : "false") +
           ", configured: " + (configured ? "true" : "false") + ")";
}

// A page over fakes: the keyring's items, a reader (with or without enrolled fingers) and the default.
struct Page {
    // The defaults describe a PIN user with an empty keyring, no reader, no enrolled fingers and
    // the fingerprint default unset.
    struct Options {
        UnlockMethod method = UnlockMethod::pin;
        Items items;
        bool fingersEnrolled = false;
        Biometry reader = Biometry::none;
        bool touchIDDefault = false;
        // The run's note of a missing reader; none: the page's store is a run of its own.
        std::shared_ptr<OnceNote> missingReaderNote;
    };

    // The fakes and defaults exist before the store is built, because its dependency callback
    // reaches them through this. The where argument defaults to the caller's location, so failures
    // inside the store point at the test that built the page.
    explicit Page(Options options, SourceLocation where = SourceLocation::current())
        : keychain(FakeKeychain::make(options.items)), localAuth(FakeLocalAuth::make()) {
        // The fake's available flag stands for enrolled fingers and biometry for the kind of
        // reader, so a reader with no fingers is touchID with available false.
        localAuth->available = options.fingersEnrolled;
        localAuth->biometry = options.reader;
        // The key is written only when true, so cases that leave it off keep it absent, which the
        // fingerprint tests tell apart from an explicit false.
        if (options.touchIDDefault) {
            defaults->set(defaultsKey::touchIDEnabled, true);
        }
        store = std::make_unique<testing::TestStore<F>>(
            State(options.method), F{},
            [this, note = options.missingReaderNote](DependencyValues& d) {
                d.set<KeychainClientKey>(keychain->client());
                d.set<LocalAuthClientKey>(localAuth->client());
                d.set<UserDefaultsKey>(defaults);
                // Without a note, the key keeps its default value.
                if (note) {
                    d.set<MissingReaderNoteKey>(note);
                }
            },
            where);
    }

    // Lets tests write page->send and page->receive as though the page were the store.
    testing::TestStore<F>* operator->() const { return store.get(); }

    // The page comes on screen and both checks answer.
    void appear(F::credentialsChecked credentials, F::touchIDStatusChecked touchID) {
        store->send(F::onAppear{});
        // The fingerprint check runs on a worker thread; the keyring answers first.
        store->receive(credentials, [&](State& s) {
            s.isCheckingCredentials = false;
            s.hasSavedPIN = credentials.hasPIN.value_or(s.hasSavedPIN);
            s.hasSavedPassword = credentials.hasPassword.value_or(s.hasSavedPassword);
            if (!credentials.hasPIN || !credentials.hasPassword) {
                s.credentialCheckError = credentials.errorDescription;
                s.keyringServiceMissing = credentials.noKeyringService;
            } else {
                s.isValidationPending = true;
            }
        });
        store->receive(touchID, [&](State& s) {
            s.touchIDStatus = touchID.status;
            // Enabled only when the reader is usable and the default is on: notEnrolled with the
            // default on still yields false.
            s.isTouchIDEnabled = touchID.status == TouchIDStatus::available && touchID.enabledDefault;
            // Clearing the pending flag lets validation run, so any fallback request is received
            // after appear returns.
            s.isValidationPending = false;
        });
    }

    std::shared_ptr<FakeKeychain> keychain;
    std::shared_ptr<FakeLocalAuth> localAuth;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::unique_ptr<testing::TestStore<F>> store;
};

// One page setup with both check answers and the expected verdict on its current method.
struct ValidationCase {
    const char* name;
    Page::Options page;
    F::credentialsChecked credentials;
    F::touchIDStatusChecked touchID;
    // What the warning says of the current method; none: it is valid and nothing is sent.
    std::optional<std::pair<bool, bool>> invalid;  // available, configured
    // The method the page should ask for when the current one is invalid.
    UnlockMethod fallback = UnlockMethod::pin;
};

// Makes gtest print a case by its name rather than dumping its fields, keyring values included.
void PrintTo(const ValidationCase& c, std::ostream* out) {
    *out << c.name;
}

class ValidateCurrentMethod : public ::testing::TestWithParam<ValidationCase> {};

// An invalid method must bring exactly one fallback request and one warning carrying its
// availability flags; a valid one brings neither.
TEST_P(ValidateCurrentMethod, ReplacesAnUnusableMethodWithOneWarningAndTheFallback) {
    const ValidationCase& c = GetParam();
    LogCapture logs;
    Page page(c.page);
    page.appear(c.credentials, c.touchID);
    if (c.invalid) {
        page->receive(asksFor(c.fallback));
        const std::string warning = invalidMethodLine(c.page.method, c.invalid->first, c.invalid->second);
        EXPECT_TRUE(logs.contains(FileLogLevel::warning, warning)) << logs;
    }
    int warnings = 0;
    for (const auto& line : logs.lines()) {
        // A bool adds as 0 or 1, counting every line that opens with the warning's text, whatever
        // its level.
        warnings += line.message.starts_with("Current unlock method");
    }
    EXPECT_EQ(warnings, c.invalid ? 1 : 0) << logs;
}

// The fallback follows what is stored and usable. With a PIN saved, the page falls back to it;
// with only a password, to the password; with nothing saved, it still asks for the PIN. A gesture
// method is invalid even with a password stored, and fingerprint with the default on but no reader
// counts as neither available nor configured.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateCurrentMethod,
    ::testing::Values(
        ValidationCase{"NothingSavedAsksForThePINAgain",
                       {.method = UnlockMethod::pin},
                       {false, false, ""},
                       {TouchIDStatus::notAvailable, false},
                       std::pair{true, false},
                       UnlockMethod::pin},
        ValidationCase{"GestureIsNeverUsable",
                       {.method = UnlockMethod::gesture, .items = {{"password", "hunter2!"}}},
                       {false, true, ""},
                       {TouchIDStatus::notAvailable, false},
                       std::pair{false, false},
                       UnlockMethod::password},
        ValidationCase{"FingerprintNotTurnedOnFallsBackToThePIN",
                       {.method = UnlockMethod::touchID,
                        .items = {{"pin", "1234"}, {"password", "hunter2!"}},
                        .fingersEnrolled = true,
                        .reader = Biometry::touchID},
                       {true, true, ""},
                       {TouchIDStatus::available, false},
                       std::pair{true, false},
                       UnlockMethod::pin},
        ValidationCase{"FingerprintOnButNoReaderIsNotConfigured",
                       {.method = UnlockMethod::touchID,
                        .items = {{"password", "hunter2!"}},
                        .reader = Biometry::none,
                        .touchIDDefault = true},
                       {false, true, ""},
                       {TouchIDStatus::notAvailable, true},
                       std::pair{false, false},
                       UnlockMethod::password},
        ValidationCase{"ReaderWithoutFingersIsNotAvailable",
                       {.method = UnlockMethod::touchID, .reader = Biometry::touchID, .touchIDDefault = true},
                       {false, false, ""},
                       {TouchIDStatus::notEnrolled, true},
                       std::pair{false, false},
                       UnlockMethod::pin},
        ValidationCase{"AStoredPasswordIsKept",
                       {.method = UnlockMethod::password, .items = {{"password", "hunter2!"}}},
                       {false, true, ""},
                       {TouchIDStatus::notAvailable, false},
                       std::nullopt},
        ValidationCase{"AnEnabledFingerprintWithEnrolledFingersIsKept",
                       {.method = UnlockMethod::touchID,
                        .fingersEnrolled = true,
                        .reader = Biometry::touchID,
                        .touchIDDefault = true},
                       {false, false, ""},
                       {TouchIDStatus::available, true},
                       std::nullopt}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// A read that fails is not taken as an empty keyring. The page keeps the method, logs the error as
// a warning, and refuses both set-ups and the deletion sheet until a retry answers.
TEST(UnlockMethodSettingsFeature, AKeyringThatCannotBeReadIsNotNothingStored) {
    LogCapture logs;
    Page page({.method = UnlockMethod::password, .items = {{"pin", "1234"}, {"password", "hunter2!"}}});
    page.keychain->isStoredFailure.once(kRefusedRead);  // the PIN's question fails, the password's answers
    page.appear({std::nullopt, true, kRefusedRead.description()}, {TouchIDStatus::notAvailable, false});
    // The method stays as the user chose it, and no set-up starts on a guess.
    EXPECT_FALSE(logs.contains("Current unlock method")) << logs;
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "retrieveFailed(-25293)")) << logs;
    // While the PIN's answer is missing, set-up is refused, so the next three sends change no
    // state.
    EXPECT_FALSE(page->state().canSetUpCredentials());
    page->send(F::openPINSetup{});
    page->send(F::openPasswordSetup{});
    page->send(F::requestPasswordDeletion{});

    // A check that answers clears the error and validates again.
    page->send(F::retryCredentialCheck{}, [](State& s) { s.isCheckingCredentials = true; });
    page->receive(F::credentialsChecked{true, true, ""}, [](State& s) {
        s.isCheckingCredentials = false;
        s.hasSavedPIN = true;
        s.credentialCheckError.reset();
    });
    page->send(F::openPINSetup{}, [](State& s) { s.showPINSetup = true; });
    // The scripted failure applies only to the first query, and the failed read removed nothing,
    // so the PIN item is still stored.
    EXPECT_TRUE(page.keychain->items.count("pin"));
}

// Before any answer, the set-up request is ignored. After a check finds nothing, the page asks for
// the PIN again. Closing the set-up destination starts a fresh check, which finds the PIN written
// straight into the keyring.
TEST(UnlockMethodSettingsFeature, SetUpWaitsForTheCheckAndClosingADestinationChecksAgain) {
    Page page({.method = UnlockMethod::pin});
    // No check has answered yet: nothing is known, so nothing opens.
    page->send(F::openPasswordSetup{});
    page.appear({false, false, ""}, {TouchIDStatus::notAvailable, false});
    page->receive(asksFor(UnlockMethod::pin));
    page->send(F::openPINSetup{}, [](State& s) { s.showPINSetup = true; });
    page.keychain->items["pin"] = "1234";  // the flow saved a PIN
    page->send(F::setupDestinationClosed{}, [](State& s) {
        s.showPINSetup = false;
        s.isCheckingCredentials = true;
    });
    page->receive(F::credentialsChecked{true, false, ""}, [](State& s) {
        s.isCheckingCredentials = false;
        s.hasSavedPIN = true;
    });
}

// What Back relies on, played through both reducers in the order the view drives them (the view test guards
// Back itself): the flow's Cancel waits for a held save, whose answer then ends the flow, and the page's
// check on closing reads what was stored.
TEST(UnlockMethodSettingsFeature, BackDuringAHeldSaveWaitsAndThePageThenShowsWhatWasStored) {
    using Setup = CredentialSetupFeature;
    using namespace std::chrono_literals;
    // Two stores share one fake keyring, so the set-up flow's save lands in the same items that
    // the page's later check reads.
    Page page({.method = UnlockMethod::pin, .items = {{"pin", "1234"}}});
    page.appear({true, false, ""}, {TouchIDStatus::notAvailable, false});
    page->send(F::openPasswordSetup{}, [](State& s) { s.showPasswordSetup = true; });

    // The flow starts at its confirm step with matching entries, so Continue goes straight to
    // saving.
    Setup::State start(UnlockMethod::password, false);
    start.currentStep = SetupStep::confirmNew;
    start.newPassword = start.confirmPassword = "hunter2!x";
    testing::TestStore<Setup> setup(
        start, {}, [&page](DependencyValues& d) { d.set<KeychainClientKey>(page.keychain->client()); });
    page.keychain->setGate.hold();  // a locked keyring's prompt waits for the user
    // The save blocks on the held gate, leaving the flow in isSaving.
    setup.send(Setup::continueButtonTapped{}, [](Setup::State& s) { s.isSaving = true; });
    setup.send(Setup::cancelButtonTapped{});  // Back: the flow stays, waiting
    EXPECT_FALSE(setup.state().shouldDismiss);

    // Releasing the gate lets the save finish; only then does success show and the auto-dismiss
    // timer start.
    page.keychain->setGate.release();
    setup.receive<Setup::credentialSaved>([](Setup::State& s) {
        s.isSaving = false;
        s.currentStep = SetupStep::success;
        s.showingSuccess = true;
    });
    // Moves the set-up store's clock by three seconds, the delay after which the auto-dismiss is
    // expected.
    setup.advance(3s);
    setup.receive<Setup::autoDismissTimerFired>([](Setup::State& s) { s.shouldDismiss = true; });

    // Only now does the destination close, and the page's check finds the password.
    page->send(F::setupDestinationClosed{}, [](State& s) {
        s.showPasswordSetup = false;
        s.isCheckingCredentials = true;
    });
    // The PIN flag stays true from before; the check now also finds the password saved by the
    // flow.
    page->receive(F::credentialsChecked{true, true, ""}, [](State& s) {
        s.isCheckingCredentials = false;
        s.hasSavedPassword = true;
    });
}

// One attempt to delete the password after the user types it again.
struct Deletion {
    const char* name;
    Items items;
    // A failure scripted into the read that fetches the stored password for comparison.
    std::optional<KeychainError> readFailure;
    // A failure scripted into the delete that follows a match.
    std::optional<KeychainError> deleteFailure;
    const char* typed;
    F::DeletionOutcome outcome;
    std::optional<std::string> error;   // shown in the sheet
    std::optional<std::string> logged;  // the one ERROR line
    // Whether the keyring still holds a password afterwards.
    bool passwordKept;
};

void PrintTo(const Deletion& c, std::ostream* out) {
    *out << c.name;
}

class DeletePassword : public ::testing::TestWithParam<Deletion> {};

// State is set by sending the check answers directly rather than through onAppear. The keyring's
// items are replaced afterwards, so the page believes a password exists even in the case whose
// keyring is empty. Logs are cleared so only the deletion's lines are counted.
TEST_P(DeletePassword, DeletesOnlyAfterTheStoredPasswordWasTypedAgain) {
    const Deletion& c = GetParam();
    LogCapture logs;
    Page page({.method = UnlockMethod::pin});
    page->send(F::credentialsChecked{true, true, ""}, [](State& s) {
        s.isCheckingCredentials = false;
        s.hasSavedPIN = true;
        s.hasSavedPassword = true;
        s.isValidationPending = true;
    });
    page->send(F::touchIDStatusChecked{TouchIDStatus::notAvailable, false}, [](State& s) {
        s.touchIDStatus = TouchIDStatus::notAvailable;
        s.isValidationPending = false;
    });
    page.keychain->items = c.items;
    if (c.readFailure) {
        page.keychain->getFailure.once(*c.readFailure);
    }
    if (c.deleteFailure) {
        page.keychain->deleteFailure.once(*c.deleteFailure);
    }
    logs.clear();

    page->send(F::requestPasswordDeletion{}, [](State& s) { s.showDeletePasswordVerification = true; });
    page->send(F::deleteVerificationPasswordChanged{c.typed},
               [&](State& s) { s.deleteVerificationPassword = c.typed; });
    page->send(F::deletePasswordConfirmed{});
    // Success closes the sheet and clears the typed text. Any other outcome keeps the sheet open
    // with the typed text and shows the case's error.
    page->receive(F::passwordDeletionFinished{c.outcome}, [&](State& s) {
        if (c.outcome == F::DeletionOutcome::deleted) {
            s.hasSavedPassword = false;
            s.showDeletePasswordVerification = false;
            s.deleteVerificationPassword.clear();
        } else {
            s.deleteVerificationError = c.error;
        }
    });
    // The item stays after a wrong entry, a failed read or a failed delete. It is absent after
    // success, and absent from the start when it was already gone.
    EXPECT_EQ(page.keychain->items.count("password") == 1, c.passwordKept);
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), c.logged ? 1u : 0u) << logs;
    if (c.logged) {
        EXPECT_EQ(lines[0].level, FileLogLevel::error);
        EXPECT_EQ(lines[0].message, *c.logged);
    }
    for (const auto& line : lines) {
        // No line, not even the error line, may contain the typed text. The check means something
        // only because every case types a non-empty string.
        EXPECT_EQ(line.message.find(c.typed), std::string::npos) << "a log line holds the typed password";
    }
}

// A failed read and a failed delete give the same sheet message and differ only in the logged
// error. A missing item shows a message but logs nothing.
INSTANTIATE_TEST_SUITE_P(Cases, DeletePassword,
                         ::testing::Values(Deletion{"RightText",
                                                    {{"password", "hunter2!"}},
                                                    {},
                                                    {},
                                                    "hunter2!",
                                                    F::DeletionOutcome::deleted,
                                                    std::nullopt,
                                                    std::nullopt,
                                                    false},
                                           Deletion{"WrongText",
                                                    {{"password", "hunter2!"}},
                                                    {},
                                                    {},
                                                    "hunter3!",
                                                    F::DeletionOutcome::incorrect,
                                                    "Incorrect password",
                                                    "Password verification failed - incorrect password",
                                                    true},
                                           Deletion{"ItemGoneBehindOurBack",
                                                    {},
                                                    {},
                                                    {},
                                                    "hunter2!",
                                                    F::DeletionOutcome::notFound,
                                                    "No password found in storage",
                                                    std::nullopt,
                                                    false},
                                           Deletion{"RefusedReadDeletesNothing",
                                                    {{"password", "hunter2!"}},
                                                    kRefusedRead,
                                                    {},
                                                    "hunter2!",
                                                    F::DeletionOutcome::failed,
                                                    "Failed to verify password",
                                                    "Failed to verify password: retrieveFailed(-25293)",
                                                    true},
                                           Deletion{"FailedDeleteKeepsTheSheetOpen",
                                                    {{"password", "hunter2!"}},
                                                    {},
                                                    KeychainError{KeychainError::Kind::deleteFailed, -25293},
                                                    "hunter2!",
                                                    F::DeletionOutcome::failed,
                                                    "Failed to verify password",
                                                    "Failed to verify password: deleteFailed(-25293)",
                                                    true}),
                         [](const ::testing::TestParamInfo<Deletion>& info) {
                             // gtest appends this name to the test's name, so it may hold only
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// After the password goes, or fingerprint unlock is turned off, the method falls back through the same
// order as the validation: a user with only a password and a fingerprint is not sent to a PIN they lack.
TEST(UnlockMethodSettingsFeature, DeletingThePasswordFallsBackThroughTheValidationOrder) {
    LogCapture logs;
    // Fingerprint unlock is still enabled with enrolled fingers, so once the password is gone it
    // comes before the PIN the user never saved.
    Page page({.method = UnlockMethod::password,
               .items = {{"password", "hunter2!"}},
               .fingersEnrolled = true,
               .reader = Biometry::touchID,
               .touchIDDefault = true});
    // The current password method is valid here, so no request is sent until the deletion.
    page.appear({false, true, ""}, {TouchIDStatus::available, true});
    page->send(F::requestPasswordDeletion{}, [](State& s) { s.showDeletePasswordVerification = true; });
    page->send(F::deleteVerificationPasswordChanged{"hunter2!"},
               [](State& s) { s.deleteVerificationPassword = "hunter2!"; });
    page->send(F::deletePasswordConfirmed{});
    page->receive(F::passwordDeletionFinished{F::DeletionOutcome::deleted}, [](State& s) {
        s.hasSavedPassword = false;
        s.showDeletePasswordVerification = false;
        s.deleteVerificationPassword.clear();
    });
    page->receive(asksFor(UnlockMethod::touchID));
    // The warning names the deleted method as available but no longer configured.
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, invalidMethodLine(UnlockMethod::password, true, false)));
}

// Disabling writes false rather than removing the key, so the flag reads false yet the key is
// present.
TEST(UnlockMethodSettingsFeature, TurningFingerprintOffFallsBackToAStoredPassword) {
    Page page({.method = UnlockMethod::touchID,
               .items = {{"password", "hunter2!"}},
               .fingersEnrolled = true,
               .reader = Biometry::touchID,
               .touchIDDefault = true});
    page.appear({false, true, ""}, {TouchIDStatus::available, true});
    page->send(F::disableTouchID{}, [](State& s) { s.isTouchIDEnabled = false; });
    // The only stored credential is the password, so that is the fallback.
    page->receive(asksFor(UnlockMethod::password));
    EXPECT_FALSE(page.defaults->boolean(defaultsKey::touchIDEnabled));
    EXPECT_TRUE(page.defaults->get(defaultsKey::touchIDEnabled).has_value());
}

// The second press arrives while the first check is held open and the testing flag is set. It
// changes nothing and starts no second check.
TEST(UnlockMethodSettingsFeature, ADoublePressOfEnableOpensOneCheck) {
    Page page({.method = UnlockMethod::pin,
               .items = {{"pin", "1234"}},
               .fingersEnrolled = true,
               .reader = Biometry::touchID});
    page.appear({true, false, ""}, {TouchIDStatus::available, false});
    // Holding the gate keeps the first check pending across both presses.
    page.localAuth->authenticateForSetupGate.hold();
    page->send(F::enableTouchID{}, [](State& s) { s.isTestingTouchID = true; });
    page->send(F::enableTouchID{});
    page.localAuth->authenticateForSetupGate.release();
    page->receive(F::touchIDVerificationFinished{true}, [](State& s) {
        s.isTestingTouchID = false;
        s.isTouchIDEnabled = true;
    });
    // Exactly one check was started, and it used the set-up reason.
    EXPECT_EQ(page.localAuth->authenticateForSetupReasons, std::vector<std::string>{F::kTouchIDSetupReason});
    // Only a confirmed check writes the default, and it writes true.
    EXPECT_TRUE(page.defaults->boolean(defaultsKey::touchIDEnabled));
}

// A scripted answer of the set-up check, and the single error line it should leave, if any.
struct Verification {
    const char* name;
    FakeLocalAuth::AuthResult result;
    std::optional<std::string> logged;
};

void PrintTo(const Verification& c, std::ostream* out) {
    *out << c.name;
}

class EnableTouchID : public ::testing::TestWithParam<Verification> {};

// No result here confirms the user, so the default stays unwritten and fingerprint unlock stays
// off. A cancel by the user is the only failure that logs nothing.
TEST_P(EnableTouchID, OnlyAConfirmedCheckTurnsFingerprintUnlockOn) {
    const Verification& c = GetParam();
    LogCapture logs;
    Page page({.method = UnlockMethod::pin,
               .items = {{"pin", "1234"}},
               .fingersEnrolled = true,
               .reader = Biometry::touchID});
    page.appear({true, false, ""}, {TouchIDStatus::available, false});
    // Only the next check returns this scripted result.
    page.localAuth->authenticateForSetupResult.once(c.result);
    page->send(F::enableTouchID{}, [](State& s) { s.isTestingTouchID = true; });
    page->receive(F::touchIDVerificationFinished{c.result}, [](State& s) { s.isTestingTouchID = false; });
    EXPECT_FALSE(page.defaults->get(defaultsKey::touchIDEnabled).has_value());
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), c.logged ? 1u : 0u) << logs;
    if (c.logged) {
        EXPECT_EQ(lines[0].level, FileLogLevel::error);
        EXPECT_EQ(lines[0].message, *c.logged);
    }
}

// An answer of false without an error is logged as a failure of its own, and a failed check
// carries the service's message into the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnableTouchID,
    ::testing::Values(
        Verification{"FalseResultIsAFailure", FakeLocalAuth::AuthResult(false),
                     "Authentication failed: the check did not confirm the user"},
        Verification{"UserCancelIsSilent", FakeLocalAuth::failure(AuthKind::userCancel), std::nullopt},
        Verification{"NotAvailableIsLogged", FakeLocalAuth::failure(AuthKind::notAvailable),
                     "Authentication failed: Biometric authentication is not available on this device."},
        Verification{"FailedCarriesTheServiceMessage",
                     FakeLocalAuth::failure(AuthKind::failed, "PAM said no"),
                     "Authentication failed: PAM said no"}),
    [](const ::testing::TestParamInfo<Verification>& info) { return std::string(info.param.name); });

// The page's status follows the rule the lock uses; choosing fingerprint unlock asks the reader again.
TEST(UnlockMethodSettingsFeature, FingerprintIsChosenOnlyIfTheReaderStillAnswers) {
    LogCapture logs;
    Page page({.method = UnlockMethod::pin,
               .items = {{"pin", "1234"}},
               .fingersEnrolled = true,
               .reader = Biometry::touchID,
               .touchIDDefault = true});
    page.appear({true, false, ""}, {TouchIDStatus::available, true});
    // After appearing with enrolled fingers and the default on, the fingerprint row is selectable.
    EXPECT_TRUE(page->state().isSelectable(UnlockMethod::touchID));

    // The reader stays touchID, so losing the fingers yields notEnrolled, not notAvailable.
    page.localAuth->available = false;  // the fingers were removed since the page appeared
    // Tapping the row asks the reader again rather than trusting the status from appearing. Its
    // answer downgrades the status, turns the method off and sends no request.
    page->send(F::methodRowTapped{UnlockMethod::touchID});
    page->receive(F::touchIDSelectionChecked{TouchIDStatus::notEnrolled, true}, [](State& s) {
        s.touchIDStatus = TouchIDStatus::notEnrolled;
        s.isTouchIDEnabled = false;
    });

    page.localAuth->available = true;
    // Coming back on screen sets both checking flags and asks both questions again.
    page->send(F::onAppear{}, [](State& s) {
        s.isCheckingCredentials = true;
        s.touchIDStatus = TouchIDStatus::checking;
    });
    // Only the action's type is named here, not its payload.
    page->receive<F::credentialsChecked>([](State& s) {
        s.isCheckingCredentials = false;
        s.isValidationPending = true;
    });
    page->receive<F::touchIDStatusChecked>([](State& s) {
        s.touchIDStatus = TouchIDStatus::available;
        s.isTouchIDEnabled = true;
        s.isValidationPending = false;
    });
    page->send(F::methodRowTapped{UnlockMethod::touchID});
    // This time the reader answers available, so the choice goes through.
    page->receive<F::touchIDSelectionChecked>();
    page->receive(asksFor(UnlockMethod::touchID));

    // Rows that are not selectable do nothing; the current one sends itself again.
    page->send(F::methodRowTapped{UnlockMethod::gesture});
    page->send(F::methodRowTapped{UnlockMethod::password});
    page->send(F::methodRowTapped{UnlockMethod::pin});
    // Tapping the current PIN row repeats the request for it.
    page->receive(asksFor(UnlockMethod::pin));
}

// The status follows from fingers and reader alone. The default is on in every case, yet
// isTouchIDEnabled is true only when the status is available. Each status leaves at most one line,
// at its own level.
TEST(UnlockMethodSettingsFeature, StatusOfTheReaderAndItsLogLines) {
    struct Case {
        bool fingers;
        Biometry reader;
        TouchIDStatus status;
        std::optional<LogCapture::Line> line;
    };
    const Case cases[] = {
        {true, Biometry::touchID, TouchIDStatus::available, std::nullopt},
        {false, Biometry::touchID, TouchIDStatus::notEnrolled,
         LogCapture::Line{FileLogLevel::warning, "Confirmed: biometry not enrolled"}},
        {false, Biometry::none, TouchIDStatus::notAvailable,
         LogCapture::Line{FileLogLevel::info, "No Touch ID hardware"}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure's trace.
        SCOPED_TRACE(::testing::PrintToString(c.status));
        LogCapture logs;
        Page page({.method = UnlockMethod::pin,
                   .items = {{"pin", "1234"}},
                   .fingersEnrolled = c.fingers,
                   .reader = c.reader,
                   .touchIDDefault = true});
        page.appear({true, false, ""}, {c.status, true});
        EXPECT_EQ(page->state().isTouchIDEnabled, c.status == TouchIDStatus::available);
        if (c.line) {
            EXPECT_EQ(logs.lines(), std::vector<LogCapture::Line>{*c.line});
        } else {
            EXPECT_TRUE(logs.lines().empty()) << logs;
        }
    }
}

// Fault mended: every visit of the page on a machine without a reader wrote an ERROR line.
TEST(UnlockMethodSettingsFeature, AMissingReaderIsNotedOnceARunAndNotAsAnError) {
    // One shared note stands for one run across three page visits, so three visits on a machine
    // without a reader leave a single info line and no error.
    LogCapture logs;
    const auto run = std::make_shared<OnceNote>();
    for (int visit = 0; visit < 3; ++visit) {
        Page page({.method = UnlockMethod::pin,
                   .items = {{"pin", "1234"}},
                   .reader = Biometry::none,
                   .missingReaderNote = run});
        page.appear({true, false, ""}, {TouchIDStatus::notAvailable, false});
    }
    // The exact list of lines: one line in all, at info level.
    const std::vector<LogCapture::Line> once{{FileLogLevel::info, "No Touch ID hardware"}};
    EXPECT_EQ(logs.lines(), once);
}

}  // namespace
}  // namespace lumenvale
