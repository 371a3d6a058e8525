// The settings window: what its security check shows, the first-run PIN set-up with its completion and
// focus moves, and what survives hiding the window and switching the language.

#include <gtest/gtest.h>

#include <QLabel>

#include <chrono>

#include "App/SettingsScene.h"
#include "App/SettingsWindowFixture.h"
#include "Components/StyledButton.h"
#include "Components/TintedLabel.h"
#include "Features/Settings/StoredCredentials.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::SettingsWindowFixture;
using Operation = FakeKeychain::Operation;

// Counts the isStored calls for the pin key only, so a test can tell whether a window appearance
// ran a new check.
std::size_t pinReads(const SettingsWindowFixture& f) {
    std::size_t reads = 0;
    for (const auto& call : f.root.fakes.keychain->callsOf(Operation::isStored)) {
        reads += call.key == "pin";
    }
    return reads;
}

// Holding the gate keeps the first check pending, so the checking view shows. After release, the
// empty keyring gives the set-up view, backed by the very store the model owns. A stored PIN gives
// the page directly, with no set-up view.
TEST(SettingsView, ShowsTheProgressUntilTheFirstCheckAnswersThenTheSetUpOrThePage) {
    SettingsWindowFixture empty;
    empty.root.fakes.keychain->isStoredGate.hold();
    empty.show();
    EXPECT_EQ(empty.window->currentContent(), empty.window->checkingView());
    empty.root.fakes.keychain->isStoredGate.release();
    empty.settle();
    ASSERT_NE(empty.setup(), nullptr);
    EXPECT_EQ(empty.window->currentContent(), empty.setup());
    EXPECT_EQ(empty.setup()->store(), empty.window->model().initialPINSetupStore());
    EXPECT_TRUE(empty.window->windowTitle().contains("Settings"));

    SettingsWindowFixture withPIN({{"pin", "2580"}});
    withPIN.show();
    EXPECT_EQ(withPIN.window->currentContent(), withPIN.page());
    EXPECT_EQ(withPIN.setup(), nullptr);
}

// Fault mended: without any keyring service the window advised unlocking a keyring, with a bare status.
TEST(SettingsView, WithoutAKeyringServiceTheWindowSaysWhatProvidesOneAndKeepsTryAgain) {
    // prepare runs inside the root's fake set-up, so the failure is in place before the window's
    // first check.
    SettingsWindowFixture f({}, {}, [](testing::AppFeatureFakes& fakes) {
        // serviceUnavailableStatus selects the no-service wording. It has its own title and
        // message, no visible detail label with the status, and a visible retry button.
        fakes.keychain->isStoredFailure.always(
            KeychainError{KeychainError::Kind::retrieveFailed, KeychainError::serviceUnavailableStatus});
    });
    f.show();
    ASSERT_EQ(f.window->currentContent(), f.window->checkFailedView());
    EXPECT_EQ(f.find<QLabel>("checkFailedTitle")->text().toStdString(),
              localized("settings.securityCheck.noServiceTitle"));
    const QString message = f.find<TintedLabel>("checkFailedMessage")->text();
    EXPECT_EQ(message.toStdString(), localized("settings.securityCheck.noServiceMessage"));
    // The message must name each provider listed here.
    for (const char* provider : {"GNOME Keyring", "KWallet", "KeePassXC"}) {
        EXPECT_TRUE(message.contains(QLatin1String(provider))) << provider;
    }
    EXPECT_FALSE(message.contains(QStringLiteral("Unlock the keyring")));
    EXPECT_FALSE(f.find<TintedLabel>("checkFailedDetail")->isVisibleTo(f.window.get()))
        << "no bare status code";
    EXPECT_EQ(f.setup(), nullptr);

    // A service started meanwhile: Try Again finds it.
    auto* retry = f.find<StyledButton>("retryButton");
    ASSERT_TRUE(retry->isVisibleTo(f.window.get()));
    // Resetting the failure before the click lets the retry's read answer "not stored", which
    // opens the set-up.
    f.root.fakes.keychain->isStoredFailure.reset();
    retry->click();
    f.settle();
    EXPECT_EQ(f.window->currentContent(), f.setup());
}

// Unlike the no-service case, this status appears in the detail label. The set-up stays absent in
// both the view and the model until a retry read answers.
TEST(SettingsView, AKeyringThatCannotBeReadShowsTheErrorAndNeverTheSetUpUntilARetryAnswers) {
    SettingsWindowFixture f({}, {}, [](testing::AppFeatureFakes& fakes) {
        fakes.keychain->isStoredFailure.always(KeychainError{KeychainError::Kind::retrieveFailed, -25293});
    });
    f.show();
    EXPECT_EQ(f.window->currentContent(), f.window->checkFailedView());
    EXPECT_EQ(f.setup(), nullptr) << "no PIN can be set without knowing whether one is stored";
    EXPECT_EQ(f.window->model().initialPINSetupStore(), nullptr);
    EXPECT_TRUE(f.find<TintedLabel>("checkFailedDetail")->text().contains("-25293"));

    auto* retry = f.find<StyledButton>("retryButton");
    retry->click();
    f.settle();
    EXPECT_EQ(f.window->currentContent(), f.window->checkFailedView()) << "still unreadable";

    f.root.fakes.keychain->isStoredFailure.reset();
    retry->click();
    f.settle();
    ASSERT_NE(f.setup(), nullptr);
    EXPECT_EQ(f.window->currentContent(), f.setup());
}

// Closing and showing the window again runs a new check, since the PIN reads rise. It still keeps
// the same set-up view and store, and the field still holds the two typed characters.
TEST(SettingsView, HidingAndShowingMidSetUpKeepsTheSameStoreWithItsEntriesAndChecksAgain) {
    SettingsWindowFixture f;
    f.show();
    InitialPINSetupView* setup = f.setup();
    ASSERT_NE(setup, nullptr);
    const auto store = setup->store();
    f.typePIN("12");
    const std::size_t readsBefore = pinReads(f);

    f.window->close();
    f.settle();
    f.show();
    EXPECT_GT(pinReads(f), readsBefore) << "each appearance checks again";
    EXPECT_EQ(f.setup(), setup);
    EXPECT_EQ(f.window->model().initialPINSetupStore(), store);
    EXPECT_TRUE(testing::sameCredential(store->state().newPIN, "12"));
    EXPECT_EQ(f.pinField()->text().size(), 2);
}

// setPIN enters and confirms, reaching success with only the PIN stored. Completion waits 1.5 s.
// At 1400 ms the set-up remains and no re-check has gone out. At 1500 ms the page shows, one
// re-check has reached the root, and the set-up is gone. Three more seconds send no second
// re-check.
TEST(SettingsView, ASavedPINCompletesOnceAfterOnePointFiveSecondsWhenNothingIsClicked) {
    SettingsWindowFixture f;
    f.show();
    f.setPIN("1234");
    ASSERT_EQ(f.window->model().initialPINSetupStore()->state().currentStep, SetupStep::success);
    EXPECT_TRUE(testing::storesExactly(f.root.fakes.keychain->items, {{"pin", "1234"}}));

    f.advance(1400ms);
    EXPECT_NE(f.setup(), nullptr);
    EXPECT_EQ(f.root.count<AppFeature::checkUnlockMethodConfiguration>(), 0);
    f.advance(100ms);
    EXPECT_EQ(f.window->currentContent(), f.page());
    EXPECT_EQ(f.root.count<AppFeature::checkUnlockMethodConfiguration>(), 1);
    EXPECT_EQ(f.setup(), nullptr) << "the finished set-up and its store are gone";

    f.advance(3s);  // past the flow's own dismissal
    EXPECT_EQ(f.root.count<AppFeature::checkUnlockMethodConfiguration>(), 1);
}

// Done at 500 ms completes at once. The pending 1.5 s completion must not fire afterwards, so the
// count stays at one after four more seconds.
TEST(SettingsView, DoneBeforeTheDelayCompletesAtOnceAndOnlyOnce) {
    SettingsWindowFixture f;
    f.show();
    f.setPIN("123456");
    f.advance(500ms);
    f.click("doneButton");
    EXPECT_EQ(f.window->currentContent(), f.page());
    EXPECT_EQ(f.root.count<AppFeature::checkUnlockMethodConfiguration>(), 1);

    f.advance(1s);
    f.advance(3s);
    EXPECT_EQ(f.root.count<AppFeature::checkUnlockMethodConfiguration>(), 1);
}

// Cancel shows the page with nothing stored and still sends one re-check. Unlike hiding mid
// set-up, the next appearance builds a new store whose PIN is empty.
TEST(SettingsView, CancelShowsThePageWithoutAPINAndTheNextAppearanceStartsAFreshSetUp) {
    SettingsWindowFixture f;
    f.show();
    const auto first = f.window->model().initialPINSetupStore();
    f.typePIN("98");
    f.click("cancelButton");
    EXPECT_EQ(f.window->currentContent(), f.page());
    EXPECT_TRUE(f.root.fakes.keychain->items.empty());
    EXPECT_EQ(f.root.count<AppFeature::checkUnlockMethodConfiguration>(), 1);

    f.window->close();
    f.settle();
    f.show();
    ASSERT_NE(f.setup(), nullptr);
    EXPECT_NE(f.setup()->store(), first);
    EXPECT_TRUE(f.setup()->store()->state().newPIN.empty());
}

// The switch to French changes only the wording. The store and its typed PIN stay, no isStored
// call is added, and no re-check is sent. The fixture's destructor switches back to English.
TEST(SettingsView, ALanguageSwitchRetitlesTheWindowAndTheSetUpButKeepsTheStoreAndRunsNoCheck) {
    SettingsWindowFixture f;
    f.show();
    const auto store = f.window->model().initialPINSetupStore();
    f.typePIN("45");
    const std::size_t reads = f.root.fakes.keychain->callsOf(Operation::isStored).size();

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::french);
    f.settle();
    EXPECT_TRUE(f.window->windowTitle().contains(QStringLiteral("Paramètres")))
        << f.window->windowTitle().toStdString();
    EXPECT_EQ(f.setup()->findChild<QLabel*>("title")->text().toStdString(), localized("setup.initialTitle"));
    EXPECT_EQ(f.window->model().initialPINSetupStore(), store);
    EXPECT_TRUE(testing::sameCredential(store->state().newPIN, "45"));
    EXPECT_EQ(f.root.fakes.keychain->callsOf(Operation::isStored).size(), reads) << "no check";
    EXPECT_EQ(f.root.count<AppFeature::checkUnlockMethodConfiguration>(), 0);
}

// qWait lets the field's own focus on showing happen before setFocus on the window takes it back,
// so only the delayed moves are measured. By 300 ms the window is active, and the field gets focus
// 200 ms later. At the confirmation step the old focus is cleared by 400 ms and the new field is
// focused 100 ms after that.
TEST(SettingsView, TheSetUpPutsTheKeyboardInThePINFieldAfterItsDelaysAndAgainAtTheConfirmation) {
    SettingsWindowFixture f;
    f.show();
    QTest::qWait(150);  // the field's own focus on showing, which this must not depend on
    f.window->setFocus();
    ASSERT_FALSE(f.pinField()->hasFocus());

    f.advance(299ms);
    EXPECT_FALSE(f.pinField()->hasFocus());
    f.advance(1ms);
    EXPECT_TRUE(f.window->isActiveWindow());
    EXPECT_FALSE(f.pinField()->hasFocus()) << "the field follows 0.2 s after the window";
    f.advance(200ms);
    EXPECT_TRUE(f.pinField()->hasFocus());

    f.typePIN("2468");
    f.click("primaryButton");
    ASSERT_EQ(f.setup()->store()->state().currentStep, SetupStep::confirmNew);
    QTest::qWait(150);
    f.advance(400ms);
    EXPECT_EQ(f.window->focusWidget(), nullptr) << "the previous field lets go first";
    f.advance(100ms);
    ASSERT_NE(f.pinField(), nullptr);
    EXPECT_TRUE(f.pinField()->hasFocus());
}

// With a window title that no longer contains Settings, both delayed focus moves log a warning:
// one on the first appearance and one, ending in "for focus", at the step change.
TEST(SettingsView, WithoutASettingsTitleTheFocusMovesLogTheirWarningsAndMoveNothing) {
    testing::LogCapture logs;
    SettingsWindowFixture f;
    f.show();
    f.window->setWindowTitle(QStringLiteral("Preferences"));
    f.advance(500ms);
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Settings window not found")) << logs;

    f.typePIN("1357");
    f.click("primaryButton");
    f.advance(500ms);
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Settings window not found for focus")) << logs;
}

// Making the field read-only just before each focus step makes that step log a warning and leave
// the focus where it was. This happens at 300 plus 200 ms on appearance and at 400 plus 100 ms at
// the confirmation.
TEST(SettingsView, AFieldThatCannotTakeTheKeyboardWhenItsTurnComesIsLoggedAndLeftAlone) {
    testing::LogCapture logs;
    SettingsWindowFixture f;
    f.show();
    QTest::qWait(150);  // the field's own focus on showing
    f.window->setFocus();
    f.advance(300ms);
    f.pinField()->setReadOnly(true);
    f.advance(200ms);
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Text field not found in window")) << logs;
    EXPECT_FALSE(f.pinField()->hasFocus());

    f.pinField()->setReadOnly(false);
    f.typePIN("2468");
    f.click("primaryButton");
    QTest::qWait(150);
    f.advance(400ms);
    ASSERT_NE(f.pinField(), nullptr);
    f.pinField()->setReadOnly(true);
    f.advance(100ms);
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Text field not found for step change focus")) << logs;
    EXPECT_FALSE(f.pinField()->hasFocus());
}

// comeForward is false before the first open and after close. Opening a shown window only brings
// it forward, with no new read. Opening after close shows the same window and checks again.
TEST(SettingsScene, OneWindowThatComesForwardAtEachOpenAndChecksAgainWhenItWasHidden) {
    testing::RootStoreFixture root({},
                                   [](testing::AppFeatureFakes& f) { f.keychain->items["pin"] = "1234"; });
    SettingsScene scene(*root.store);
    EXPECT_FALSE(scene.comeForward()) << "nothing to bring forward before the first open";

    scene.open();
    SettingsView* window = scene.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    root.executor->runUntilIdle();
    const std::size_t reads = root.fakes.keychain->callsOf(FakeKeychain::Operation::isStored).size();

    scene.open();
    root.executor->runUntilIdle();
    EXPECT_EQ(scene.window(), window) << "one window";
    EXPECT_EQ(root.fakes.keychain->callsOf(FakeKeychain::Operation::isStored).size(), reads)
        << "already shown: brought forward, no new appearance";
    EXPECT_TRUE(scene.comeForward());

    window->close();
    EXPECT_FALSE(scene.comeForward());
    scene.open();
    root.executor->runUntilIdle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(root.fakes.keychain->callsOf(FakeKeychain::Operation::isStored).size(), reads);
}

}  // namespace
}  // namespace lumenvale
