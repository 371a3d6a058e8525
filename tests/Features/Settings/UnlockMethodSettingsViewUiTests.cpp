// The unlock-method page over a root store with fakes, offscreen: the status card, the deletion sheet, the
// set-up destinations, fingerprint unlock and the method rows.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>
#include <string>

#include "App/RootStoreFixture.h"
#include "Components/StyledButton.h"
#include "Components/SymbolTextRow.h"
#include "Components/TintedLabel.h"
#include "Features/Settings/CredentialSetupView.h"
#include "Features/Settings/DeleteVerificationView.h"
#include "Features/Settings/SecurityStatusRow.h"
#include "Features/Settings/UnlockMethodSettingsView.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using A = AppFeature;
using F = UnlockMethodSettingsFeature;

// Builds a fresh root store whose settings start on `method`, lets `prepare` script the fakes
// before anything runs, then shows the page and waits until it is the active window, so that
// clicks and key presses reach it.
struct Page {
    explicit Page(UnlockMethod method, const std::function<void(testing::AppFeatureFakes&)>& prepare)
        : fixture([method](AppFeature::State& s) { s.settings.unlockMethod = method; }, prepare) {
        // Set before the view is built so its labels are created in English, which the tests
        // compare against strings such as "Configured".
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        view = std::make_unique<UnlockMethodSettingsView>(*fixture.store);
        view->resize(500, 900);
        view->show();
        view->activateWindow();
        // A window that never becomes active is recorded as a failure here, but the test still
        // runs to its end.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    // Destroys the view first and then drains the executor, so work queued while the page tears
    // down still runs against a live fixture.
    ~Page() {
        view.reset();
        fixture.executor->runUntilIdle();
    }

    // Runs the fake executor until nothing is queued, so pending effects such as keyring checks
    // and saves finish before the next expectation.
    void settle() const { fixture.executor->runUntilIdle(); }
    template <class T = QWidget>
    T* child(const char* name) const {
        auto* found = view->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    SecurityStatusRow* row(const char* name) const { return child<SecurityStatusRow>(name); }
    // Reads the text of the label inside the row's status label, the word the card shows for that
    // credential.
    QString statusText(const char* name) const { return row(name)->statusLabel()->label()->text(); }
    // Visibility is judged relative to the page rather than the screen, so a widget counts as
    // shown only if it and every parent up to the view are shown.
    bool visible(QWidget* widget) const { return widget->isVisibleTo(view.get()); }
    // Reads the root store's setting, while page() reads the page's own store; the tests check
    // both because the page sends its choice to the root.
    UnlockMethod rootMethod() const { return fixture.store->state().settings.unlockMethod; }
    const F::State& page() const { return view->pageStore().state(); }

    // Declared before the view, so the fixture outlives it even without the explicit reset in the
    // destructor.
    testing::RootStoreFixture fixture;
    std::unique_ptr<UnlockMethodSettingsView> view;
};

// Only a PIN is stored and no fingerprint reader exists, so after the check there is one
// configured row, a "Set Password" offer and an unavailable fingerprint row.
TEST(UnlockMethodSettingsView, ShowsTheProgressLineUntilTheKeyringAnswersThenTheRows) {
    Page p(UnlockMethod::pin, [](testing::AppFeatureFakes& f) {
        f.keychain->items = {{"pin", "1234"}};
        f.localAuth->available = false;
        f.localAuth->biometry = LocalAuthClient::BiometryType::none;
    });
    // Before settle() the keyring has not answered: only the progress line shows, and configuring
    // is blocked until the result is known.
    EXPECT_TRUE(p.visible(p.child("progressLine")));
    EXPECT_FALSE(p.visible(p.row("pinStatus")));
    EXPECT_FALSE(p.child("configureRow-pin")->findChild<QPushButton*>("configureButton")->isEnabled());
    p.settle();
    EXPECT_FALSE(p.visible(p.child("progressLine")));
    EXPECT_EQ(p.statusText("pinStatus"), "Configured");
    EXPECT_FALSE(p.visible(p.row("pinStatus")->deleteButton()));  // the PIN is never deleted here
    // With no stored password, the row offers a set-up button in place of a status word.
    EXPECT_FALSE(p.visible(p.row("passwordStatus")->statusLabel()));
    EXPECT_TRUE(p.visible(p.row("passwordStatus")->actionButton()));
    EXPECT_EQ(p.row("passwordStatus")->actionButton()->text(), "Set Password");
    // Local authentication is unavailable and reports no biometry, so the row says "Not available"
    // and offers nothing to do.
    EXPECT_EQ(p.statusText("touchIDStatus"), "Not available");
    EXPECT_FALSE(p.visible(p.row("touchIDStatus")->actionButton()));
    EXPECT_EQ(p.child<TintedLabel>("methodDescription")->text().toStdString(),
              localized("unlockMethod.pin.description"));
}

// Both credentials are stored and password is the chosen method, so deleting the password must
// also move the root setting back to the PIN.
TEST(UnlockMethodSettingsView, DeletingThePasswordNeedsItTypedAgainAndFallsBackToThePIN) {
    Page p(UnlockMethod::password, [](testing::AppFeatureFakes& f) {
        f.keychain->items = {{"pin", "1234"}, {"password", "hunter2!x"}};
        f.localAuth->available = false;
    });
    p.settle();
    ASSERT_TRUE(p.visible(p.row("passwordStatus")->deleteButton()));
    p.row("passwordStatus")->deleteButton()->click();
    // deleteSheet() returns the sheet that is open now, or nullptr once it has closed.
    DeleteVerificationView* sheet = p.view->deleteSheet();
    ASSERT_NE(sheet, nullptr);
    auto* input = sheet->findChild<QLineEdit*>("input");
    EXPECT_TRUE(input->text().isEmpty());

    // A wrong entry is checked only after settle(). The sheet stays open with the error, the text
    // typed is kept, and the keyring entry is left alone.
    QTest::keyClicks(input, "wrong-one");
    sheet->findChild<QPushButton*>("deleteButton")->click();
    p.settle();
    EXPECT_EQ(sheet->findChild<TintedLabel*>("errorText")->text(), "Incorrect password");
    EXPECT_EQ(input->text(), "wrong-one");
    EXPECT_TRUE(p.fixture.fakes.keychain->items.count("password"));

    // Reopened after a failure: an empty field and no error.
    sheet->findChild<QPushButton*>("cancelButton")->click();
    // Cancel closes the sheet at once; no settle() is needed.
    EXPECT_EQ(p.view->deleteSheet(), nullptr);
    p.row("passwordStatus")->deleteButton()->click();
    sheet = p.view->deleteSheet();
    ASSERT_NE(sheet, nullptr);
    input = sheet->findChild<QLineEdit*>("input");
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_FALSE(sheet->findChild<QWidget*>("errorRow")->isVisibleTo(sheet));

    QTest::keyClicks(input, "hunter2!x");
    sheet->findChild<QPushButton*>("deleteButton")->click();
    p.settle();
    EXPECT_EQ(p.view->deleteSheet(), nullptr);
    EXPECT_FALSE(p.fixture.fakes.keychain->items.count("password"));
    // Removing the method in use falls back to the PIN, and its configure row becomes the one
    // shown.
    EXPECT_EQ(p.rootMethod(), UnlockMethod::pin);
    EXPECT_TRUE(p.visible(p.child("configureRow-pin")));
    EXPECT_EQ(p.row("passwordStatus")->actionButton()->text(), "Set Password");
    // A successful deletion also clears the page store's copy of the typed text.
    EXPECT_TRUE(p.page().deleteVerificationPassword.empty());
}

// Fault mended: undo emptied the masked field while the page kept what had been typed.
TEST(UnlockMethodSettingsView, UndoInTheDeletionFieldReachesThePageLikeAnyEdit) {
    Page p(UnlockMethod::pin, [](testing::AppFeatureFakes& f) {
        f.keychain->items = {{"pin", "1234"}, {"password", "hunter2!x"}};
        f.localAuth->available = false;
    });
    p.settle();
    p.row("passwordStatus")->deleteButton()->click();
    DeleteVerificationView* sheet = p.view->deleteSheet();
    ASSERT_NE(sheet, nullptr);
    auto* input = sheet->findChild<QLineEdit*>("input");
    auto* deleteButton = sheet->findChild<QPushButton*>("deleteButton");
    QTest::keyClicks(input, "hunter2!x");
    // Nine is the length of the text typed, so every keystroke has reached the page state before
    // undo is tried.
    ASSERT_EQ(p.page().deleteVerificationPassword.size(), 9u);

    // Undo, redo, undo: after each step the field and the page state must match, and the delete
    // button is enabled exactly when the field has text. The last undo leaves both empty.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Undo), QKeySequence(QKeySequence::Redo),
                                     QKeySequence(QKeySequence::Undo)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        QTest::keySequence(input, keys);
        p.settle();
        EXPECT_EQ(input->text().toStdString(), p.page().deleteVerificationPassword);
        EXPECT_EQ(deleteButton->isEnabled(), !input->text().isEmpty());
    }
    EXPECT_TRUE(p.page().deleteVerificationPassword.empty());
    deleteButton->click();  // disabled: nothing is checked or deleted
    p.settle();
    EXPECT_TRUE(p.fixture.fakes.keychain->items.count("password"));
}

// The existence check fails on every call, so the page can neither show rows nor change the method
// until a retry succeeds.
TEST(UnlockMethodSettingsView, AKeyringThatCannotBeReadShowsTheErrorAndKeepsTheMethod) {
    Page p(UnlockMethod::password, [](testing::AppFeatureFakes& f) {
        f.keychain->items = {{"password", "hunter2!x"}};
        // always() makes every existence check fail with the same error until reset() is called.
        f.keychain->isStoredFailure.always(KeychainError{KeychainError::Kind::retrieveFailed, -25293});
        f.localAuth->available = false;
    });
    p.settle();
    EXPECT_TRUE(p.visible(p.child("checkError")));
    EXPECT_FALSE(p.visible(p.row("passwordStatus")));
    EXPECT_FALSE(p.child("configureRow-password")->findChild<QPushButton*>("configureButton")->isEnabled());
    EXPECT_EQ(p.rootMethod(), UnlockMethod::password);
    // A failed check must not send any settings change to the root store.
    EXPECT_EQ(p.fixture.count<A::settingsChanged>(), 0);

    // Clears the scripted failure so that the retry's check reads the stored password.
    p.fixture.fakes.keychain->isStoredFailure.reset();
    p.child<QPushButton>("retryButton")->click();
    p.settle();
    EXPECT_FALSE(p.visible(p.child("checkError")));
    EXPECT_EQ(p.statusText("passwordStatus"), "Configured");
    EXPECT_TRUE(p.child("configureRow-password")->findChild<QPushButton*>("configureButton")->isEnabled());
    EXPECT_EQ(p.rootMethod(), UnlockMethod::password);
}

// Fault mended: without any keyring service the row advised unlocking a keyring, with a bare status.
TEST(UnlockMethodSettingsView, TheCheckErrorSaysWhatProvidesAKeyringServiceWhenNoneAnswered) {
    // noService selects which message the error line must show for the case's status.
    struct Case {
        const char* name;
        std::int32_t status;
        bool noService;
    };
    // The service-unavailable status expects the dedicated message; any other status expects the
    // formatted check-failed text built from the error's description.
    const Case cases[] = {
        {"no keyring service", KeychainError::serviceUnavailableStatus, true},
        {"a refused read", -25293, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeychainError failure{KeychainError::Kind::retrieveFailed, c.status};
        // Each case builds its own page and fakes, so no state carries over from the previous
        // case.
        Page p(UnlockMethod::pin, [&](testing::AppFeatureFakes& f) {
            f.keychain->isStoredFailure.always(failure);
            f.localAuth->available = false;
        });
        p.settle();
        ASSERT_TRUE(p.visible(p.child("checkError")));
        const QString shown = p.child("checkError")->findChild<SymbolTextRow*>()->label()->text();
        const std::string expected = c.noService
                                         ? localized("settings.securityCheck.noServiceMessage")
                                         : localizedFormat("credential.checkFailed", failure.description());
        EXPECT_EQ(shown.toStdString(), expected);
        // The test requires the formatted message to contain "status:" and the no-service message
        // not to, so a bare status code never appears in the service case.
        EXPECT_EQ(shown.contains(QStringLiteral("status:")), !c.noService) << shown.toStdString();
        EXPECT_TRUE(p.visible(p.child("retryButton")));
    }
}

// Each set-up opens its own flow store, and closing a flow, whether saved or not, triggers a new
// keyring check that updates the rows.
TEST(UnlockMethodSettingsView, EachSetUpOpensANewFlowAndClosingItChecksAgain) {
    Page p(UnlockMethod::pin, [](testing::AppFeatureFakes& f) { f.localAuth->available = false; });
    p.settle();
    const int validations = p.fixture.count<A::settingsChanged>();  // nothing saved: the PIN is asked for
    // One settings change follows the first check.
    EXPECT_EQ(validations, 1);

    // The PIN row's action opens the set-up destination, titled "Set PIN" and starting at the step
    // for entering a new PIN.
    p.row("pinStatus")->actionButton()->click();
    CredentialSetupView* first = p.view->setupView();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(p.visible(first));
    EXPECT_EQ(p.child<QLabel>("destinationTitle")->text(), "Set PIN");
    EXPECT_EQ(first->store()->state().currentStep, SetupStep::enterNew);
    const auto firstStore = first->store();

    p.child<QAbstractButton>("destinationBackButton")->click();  // left without saving
    // Lets the queued close take effect. The page is then rechecking until settle(), and that
    // recheck sends one more settings change.
    QCoreApplication::processEvents();
    EXPECT_EQ(p.view->setupView(), nullptr);
    EXPECT_TRUE(p.page().isCheckingCredentials);
    p.settle();
    EXPECT_FALSE(p.page().isCheckingCredentials);
    EXPECT_EQ(p.fixture.count<A::settingsChanged>(), validations + 1);

    // A PIN is written directly to the fake, so the check after the next close finds it, and the
    // button text becomes "Change PIN".
    p.fixture.fakes.keychain->items["pin"] = "1234";
    p.child("configureRow-pin")->findChild<QPushButton*>("configureButton")->click();
    ASSERT_NE(p.view->setupView(), nullptr);
    // A new store, not the one from the earlier flow.
    EXPECT_NE(p.view->setupView()->store(), firstStore);
    // Closes through the flow's own cancel action rather than the Back control.
    p.view->setupView()->store()->send(CredentialSetupFeature::cancelButtonTapped{});
    QCoreApplication::processEvents();
    p.settle();
    EXPECT_EQ(p.view->setupView(), nullptr);
    EXPECT_TRUE(p.page().hasSavedPIN);
    EXPECT_EQ(p.child("configureRow-pin")->findChild<QPushButton*>("configureButton")->text(), "Change PIN");
}

// Fault mended: Back closed the flow while its save was held; the write landed later and the page showed
// "Set Password" over a stored password.
TEST(UnlockMethodSettingsView, BackWaitsForARunningSaveAndThePageThenShowsWhatWasStored) {
    using Setup = CredentialSetupFeature;
    // Only a PIN is stored, so the password flow ends in a real save, which the test holds open
    // through the keyring's set gate.
    Page p(UnlockMethod::pin, [](testing::AppFeatureFakes& f) {
        f.keychain->items = {{"pin", "1234"}};
        f.localAuth->available = false;
    });
    p.settle();
    p.row("passwordStatus")->actionButton()->click();
    CredentialSetupView* setup = p.view->setupView();
    ASSERT_NE(setup, nullptr);
    const auto store = setup->store();
    p.settle();  // the flow's own existence check
    // Walks the flow to its save: new password, continue, confirm, then continue while the write
    // is held, which leaves the flow saving.
    store->send(Setup::newPasswordChanged{"hunter2!x"});
    store->send(Setup::continueButtonTapped{});
    store->send(Setup::confirmPasswordChanged{"hunter2!x"});
    p.fixture.fakes.keychain->setGate.hold();
    store->send(Setup::continueButtonTapped{});
    p.settle();
    ASSERT_TRUE(store->state().isSaving);

    // While saving, Back is disabled and neither a click nor Escape closes the flow.
    auto* back = p.child<QAbstractButton>("destinationBackButton");
    EXPECT_FALSE(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    QTest::keyClick(setup, Qt::Key_Escape);
    QCoreApplication::processEvents();
    p.settle();
    EXPECT_EQ(p.view->setupView(), setup) << "the flow waits for the save";
    EXPECT_TRUE(p.visible(setup));

    // Releasing the write lets the flow reach success, which re-enables Back.
    p.fixture.fakes.keychain->setGate.release();
    p.settle();
    EXPECT_EQ(store->state().currentStep, SetupStep::success);
    EXPECT_TRUE(back->isEnabled());
    back->click();
    QCoreApplication::processEvents();
    p.settle();
    EXPECT_EQ(p.view->setupView(), nullptr);
    // The check run on close finds the stored password, so the row shows it as configured.
    EXPECT_TRUE(p.page().hasSavedPassword);
    EXPECT_EQ(p.statusText("passwordStatus"), "Configured");
    EXPECT_TRUE(p.fixture.fakes.keychain->items.count("password"));
}

// The reader is available and a PIN is stored, so the fingerprint row offers to turn fingerprint
// unlock on.
TEST(UnlockMethodSettingsView, FingerprintIsTurnedOnAfterOneCheckAndOffWithoutOne) {
    Page p(UnlockMethod::pin, [](testing::AppFeatureFakes& f) {
        f.keychain->items = {{"pin", "1234"}};
        f.localAuth->available = true;
    });
    p.settle();
    SecurityStatusRow* touchID = p.row("touchIDStatus");
    EXPECT_EQ(p.statusText("touchIDStatus"), "Available");
    ASSERT_TRUE(p.visible(touchID->actionButton()));

    // Holds the authentication so it stays pending. The button disables after the first click and
    // the second click is ignored, so only one request is recorded.
    p.fixture.fakes.localAuth->authenticateForSetupGate.hold();
    touchID->actionButton()->click();
    EXPECT_FALSE(touchID->actionButton()->isEnabled());
    touchID->actionButton()->click();
    p.fixture.fakes.localAuth->authenticateForSetupGate.release();
    p.settle();
    EXPECT_EQ(p.fixture.fakes.localAuth->authenticateForSetupReasons.size(), 1u);
    EXPECT_EQ(p.statusText("touchIDStatus"), "Enabled");
    // Turning it on writes the defaults flag but leaves the root method unchanged.
    EXPECT_TRUE(p.fixture.fakes.defaults->boolean(defaultsKey::touchIDEnabled));
    EXPECT_EQ(p.rootMethod(), UnlockMethod::pin);  // choosing it is a separate step

    // Choosing the fingerprint row makes it the root method and shows its configure row.
    p.child<QAbstractButton>("methodRow-touchID")->click();
    p.settle();
    EXPECT_EQ(p.rootMethod(), UnlockMethod::touchID);
    EXPECT_TRUE(p.visible(p.child("configureRow-touchID")));

    ASSERT_TRUE(p.visible(touchID->deleteButton()));
    // Deleting takes effect without settle(): the flag goes off, the method falls back to the PIN
    // and the row offers the action again.
    touchID->deleteButton()->click();
    EXPECT_FALSE(p.fixture.fakes.defaults->boolean(defaultsKey::touchIDEnabled));
    EXPECT_EQ(p.rootMethod(), UnlockMethod::pin);
    EXPECT_TRUE(p.visible(touchID->actionButton()));
}

// No password is stored, the reader is unavailable and the gesture method is marked "Coming soon",
// so those three rows are disabled. The current PIN row stays clickable.
TEST(UnlockMethodSettingsView, RowsThatCannotBeChosenDoNotReactAndTheCurrentOneSendsAgain) {
    Page p(UnlockMethod::pin, [](testing::AppFeatureFakes& f) {
        f.keychain->items = {{"pin", "1234"}};
        f.localAuth->available = false;
    });
    p.settle();
    const int before = p.fixture.count<A::settingsChanged>();
    for (const char* name : {"methodRow-password", "methodRow-touchID", "methodRow-gesture"}) {
        auto* row = p.child<QAbstractButton>(name);
        EXPECT_FALSE(row->isEnabled()) << name;
        QTest::mouseClick(row, Qt::LeftButton);
    }
    p.settle();
    // Clicks on disabled rows send nothing.
    EXPECT_EQ(p.fixture.count<A::settingsChanged>(), before);
    // Clicking near the right edge of the current row still sends one settings change,
    // synchronously, without settle().
    QTest::mouseClick(p.child<QAbstractButton>("methodRow-pin"), Qt::LeftButton, {},
                      QPoint(p.child("methodRow-pin")->width() - 3, 10));
    EXPECT_EQ(p.fixture.count<A::settingsChanged>(), before + 1);
    EXPECT_EQ(p.child("methodRow-gesture")->findChild<SymbolTextRow*>("badge")->label()->text(),
              "Coming soon");
}

TEST(UnlockMethodSettingsView, TheBackControlAsksToReturn) {
    Page p(UnlockMethod::pin, [](testing::AppFeatureFakes& f) { f.keychain->items = {{"pin", "1234"}}; });
    // The spy records dismissRequested, which the Back control must emit exactly once.
    QSignalSpy back(p.view.get(), &UnlockMethodSettingsView::dismissRequested);
    p.child<QAbstractButton>("backButton")->click();
    EXPECT_EQ(back.count(), 1);
    p.settle();
}

}  // namespace
}  // namespace lumenvale
