// The unlock panel of the lock screen and the views of the menu's unlock sheet, offscreen, over real unlock
// stores on virtual time.

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Components/StyledButton.h"
#include "Components/TintedLabel.h"
#include "Features/Lock/LockOverlayTestSupport.h"
#include "Features/Lock/LockOverlayView.h"
#include "Features/Unlock/BiometricAvailability.h"
#include "Features/Unlock/CapsuleButton.h"
#include "Features/Unlock/CircleKeyButton.h"
#include "Features/Unlock/PasswordEntryView.h"
#include "Features/Unlock/PasswordUnlockView.h"
#include "Features/Unlock/PinButton.h"
#include "Features/Unlock/PinDotsView.h"
#include "Features/Unlock/PinEntryView.h"
#include "Features/Unlock/PinPadButton.h"
#include "Features/Unlock/PinUnlockView.h"
#include "Features/Unlock/TouchIDButton.h"
#include "Features/Unlock/TouchIDUnlockView.h"
#include "Features/Unlock/UnlockPanel.h"
#include "Features/Unlock/UnlockSheetView.h"
#include "Platform/QtMainExecutor.h"
#include "Services/Digest.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using F = UnlockFeature;
using testing::OverlayViewWorld;

// The PIN whose SHA-256 hex digest pinLock caches. Tests key it in digit by digit, with each
// character minus '0' naming the key, so '2' becomes key(2).
const std::string kPIN = "2580";

// An unlock store on the world's virtual time, recording the actions it reduces.
struct StoreFixture {
    // world is declared before store, so the executor and dependencies exist when the store is
    // built.
    explicit StoreFixture(F::State initial)
        : store(std::move(initial), F{}, world.executor, world.dependencies()) {
        // Appends each action the store reduces, in order. count<Case>() and the front/back checks
        // read this list.
        store.setReductionHook(
            [this](const F::Action& action, const F::State&) { actions.push_back(action); });
    }

    template <class Case>
    int count() const {
        int n = 0;
        for (const auto& action : actions) {
            // holds_alternative yields a bool, which adds as 0 or 1.
            n += std::holds_alternative<Case>(action);
        }
        return n;
    }
    // Five wrong PINs: the cooldown runs.
    void startCooldown() {
        // Five failed attempts. The tests that call this then expect the 30-second cooldown, after
        // runUntilIdle has run the work queued on the virtual executor.
        for (int i = 0; i < 5; ++i) {
            store.send(F::unlockAttempted{false});
        }
        world.executor->runUntilIdle();
    }

    // Supplies the executor on virtual time, the dependencies, the localization and the fake
    // fingerprint client. advance() moves its clock.
    OverlayViewWorld world;
    Store<F> store;
    // Tests may clear this to look only at what a later step sends.
    std::vector<F::Action> actions;
};

// Only the PIN's hash is cached. touchIDEnabled turns fingerprint unlock on beside the PIN.
F::State pinLock(bool touchIDEnabled = false) {
    return F::make(UnlockMethod::pin, 4, sha256Hex(kPIN), std::nullopt, touchIDEnabled);
}

// Only the password's hash is cached, so "correct-Horse9" is the text that unlocks it.
F::State passwordLock() {
    return F::make(UnlockMethod::password, 4, std::nullopt, sha256Hex("correct-Horse9"));
}

// Clicks, key presses and focus checks need a window that is on screen, so this waits until it is
// exposed.
template <class View>
void showAndWait(View& view) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

// The eleven keys of the panel's pad: digits 0 to 9 in order, then delete.
std::vector<QAbstractButton*> keysOf(const PinUnlockView& view) {
    std::vector<QAbstractButton*> keys;
    for (int digit = 0; digit <= 9; ++digit) {
        keys.push_back(view.key(digit));
    }
    keys.push_back(view.deleteKey());
    return keys;
}

// The sheet keypad's eleven keys, in the same order as the panel's.
std::vector<QAbstractButton*> keysOf(const PinEntryView& view) {
    std::vector<QAbstractButton*> keys;
    for (int digit = 0; digit <= 9; ++digit) {
        keys.push_back(view.key(digit));
    }
    keys.push_back(view.deleteKey());
    return keys;
}

// ---------------------------------------------------------------------------------------------------------
// A cooldown disables every control that sends an action and counts down

TEST(UnlockCooldownUi, ThePanelsPINPadDisablesItsElevenKeysAndCountsDown) {
    StoreFixture f(pinLock());
    PinUnlockView view(UnlockStoreRef::of(f.store), {}, f.world.localization);
    showAndWait(view);
    // One failure first, so the failure line is showing when the cooldown starts. The test later
    // checks that the line gives way.
    f.store.send(F::unlockAttempted{false});
    EXPECT_TRUE(view.failureLine()->isVisible());
    f.startCooldown();

    for (QAbstractButton* key : keysOf(view)) {
        EXPECT_FALSE(key->isEnabled()) << key->text().toStdString();
    }
    EXPECT_FALSE(view.failureLine()->isVisible()) << "the failure line gives way to the count-down";
    EXPECT_EQ(view.cooldownLine()->text().toStdString(), "Too many attempts. Try again in 30 s.");
    // A click and a typed key are both tried while the keys are disabled. Neither may reach the
    // store, so no pinDigitEntered is reduced.
    QTest::mouseClick(view.key(1), Qt::LeftButton);
    QTest::keyClick(&view, Qt::Key_1);
    EXPECT_EQ(f.count<F::pinDigitEntered>(), 0);

    // The count-down steps with virtual time. 30 s reads 29 s after 1 s, and after 29 s more the
    // cooldown is over and every key is enabled again.
    f.world.advance(1s);
    EXPECT_EQ(view.cooldownLine()->text().toStdString(), "Too many attempts. Try again in 29 s.");
    f.world.advance(29s);
    for (QAbstractButton* key : keysOf(view)) {
        EXPECT_TRUE(key->isEnabled());
    }
    EXPECT_FALSE(view.cooldownLine()->isVisible());
}

TEST(UnlockCooldownUi, ThePanelsPasswordFieldAndButtonAreDisabled) {
    StoreFixture f(passwordLock());
    PasswordUnlockView view(UnlockStoreRef::of(f.store), {}, f.world.localization);
    showAndWait(view);
    // Typing first enables the button, so its later disabling comes from the cooldown and not from
    // an empty field.
    QTest::keyClicks(view.field(), "typed");
    EXPECT_TRUE(view.unlockButton()->isEnabled());
    f.startCooldown();
    EXPECT_FALSE(view.field()->isEnabled());
    EXPECT_FALSE(view.unlockButton()->isEnabled());
    EXPECT_TRUE(view.cooldownLine()->isVisible());
    EXPECT_FALSE(view.failureLine()->isVisible());
}

TEST(UnlockCooldownUi, TheSheetsKeysFieldAndButtonsAreDisabledAndTheHintWaitsForTheEnd) {
    // Fingerprint unlock is on here, and the availability must answer (within 3 s) before the view
    // is built, so the sheet can offer its fingerprint button.
    StoreFixture pin(pinLock(true));
    BiometricAvailability available(std::make_shared<QtMainExecutor>(), pin.world.localAuth->client());
    available.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return available.current().has_value(); }, 3000));
    PinEntryView pinView(UnlockStoreRef::of(pin.store), pin.world.localization, available);
    showAndWait(pinView);
    // Three failures bring up the hint, as asserted next. The cooldown must then hide it.
    for (int i = 0; i < 3; ++i) {
        pin.store.send(F::unlockAttempted{false});
    }
    EXPECT_TRUE(pinView.hint()->isVisible());
    ASSERT_TRUE(pinView.touchIDButton()->isOffered());
    pin.startCooldown();
    for (QAbstractButton* key : keysOf(pinView)) {
        EXPECT_FALSE(key->isEnabled());
    }
    EXPECT_FALSE(pinView.touchIDButton()->button()->isEnabled());
    EXPECT_FALSE(pinView.hint()->isVisible()) << "never beside the count-down";
    // The sheet writes "seconds" where the panel's pad writes "s".
    EXPECT_EQ(pinView.cooldownLine()->text().toStdString(), "Too many attempts. Try again in 30 seconds.");

    StoreFixture password(passwordLock());
    PasswordEntryView passwordView(UnlockStoreRef::of(password.store), QString(),
                                   password.world.localization);
    showAndWait(passwordView);
    QTest::keyClicks(passwordView.field(), "typed");
    password.startCooldown();
    EXPECT_FALSE(passwordView.field()->isEnabled());
    EXPECT_FALSE(passwordView.unlockButton()->isEnabled());
    EXPECT_FALSE(passwordView.hint()->isVisible());
}

// ---------------------------------------------------------------------------------------------------------
// Entries

TEST(UnlockPanelUi, KeysReportActivityThenSendTheirDigitAndTheFourthUnlocksOnce) {
    StoreFixture f(pinLock());
    int activity = 0;
    int unlocked = 0;
    std::vector<std::string> order;
    // Fingerprint is off. The activity callback records how many actions had been reduced at the
    // moment it ran, which shows its order against the keys' actions.
    UnlockPanel panel(
        UnlockStoreRef::of(f.store), UnlockMethod::pin, false, [&] { ++unlocked; },
        [&] {
            ++activity;
            order.push_back("activity@" + std::to_string(f.actions.size()));
        },
        f.world.localization);
    showAndWait(panel);
    PinUnlockView* pad = panel.pinView();
    ASSERT_NE(pad, nullptr);

    // 9, then delete, then the four digits of kPIN make six clicks and six activity reports. That
    // is five digit actions and one delete. The fourth digit completes a matching PIN, and the
    // unlocked callback runs once.
    QTest::mouseClick(pad->key(9), Qt::LeftButton);
    EXPECT_EQ(pad->dots()->filled(), 1);
    QTest::mouseClick(pad->deleteKey(), Qt::LeftButton);
    EXPECT_EQ(pad->dots()->filled(), 0);
    for (char digit : kPIN) {
        QTest::mouseClick(pad->key(digit - '0'), Qt::LeftButton);
    }
    EXPECT_EQ(activity, 6);
    EXPECT_EQ(order.front(), "activity@1") << "activity is reported before the action is sent";
    EXPECT_EQ(f.count<F::pinDigitEntered>(), 5);
    EXPECT_EQ(f.count<F::pinDeleted>(), 1);
    EXPECT_TRUE(f.store.state().isUnlockSuccessful);
    EXPECT_EQ(unlocked, 1);
}

TEST(UnlockPanelUi, ThePadTakesDigitsAndBackspaceFromTheKeyboard) {
    StoreFixture f(pinLock());
    // The lock's state holds a PIN, while the panel is given the gesture method.
    UnlockPanel panel(UnlockStoreRef::of(f.store), UnlockMethod::gesture, false, {}, {},
                      f.world.localization);
    showAndWait(panel);
    ASSERT_NE(panel.pinView(), nullptr) << "the gesture method unlocks by PIN on the lock screen";
    // "1" and "2", then backspace, leave "1" as the entered PIN.
    QTest::keyClicks(panel.pinView(), "12");
    QTest::keyClick(panel.pinView(), Qt::Key_Backspace);
    EXPECT_EQ(f.store.state().enteredPIN, "1");
}

// The keys of the keyboard go to the focused widget of the sheet's window, as the lock hands them over.
TEST(UnlockSheetUi, TheKeypadTakesDigitsAndBackspaceFromTheKeyboard) {
    StoreFixture f(pinLock());
    BiometricAvailability available(std::make_shared<QtMainExecutor>(), f.world.localAuth->client());
    UnlockSheetView sheet(UnlockStoreRef::of(f.store), f.world.localization, available);
    showAndWait(sheet);
    // The sheet's focus widget stands in for wherever the lock hands the keys. It must be the PIN
    // entry or inside it.
    QWidget* target = sheet.focusWidget();
    ASSERT_NE(target, nullptr) << "nothing of the sheet takes the keys";
    ASSERT_NE(sheet.pinEntry(), nullptr);
    EXPECT_TRUE(target == sheet.pinEntry() || sheet.pinEntry()->isAncestorOf(target));
    // The letter is ignored and a keypad 3 counts as a digit. So 1, 2, 3 less one backspace leaves
    // "12" and two filled dots.
    QTest::keyClicks(target, "1a2");
    QTest::keyClick(target, Qt::Key_3, Qt::KeypadModifier);
    QTest::keyClick(target, Qt::Key_Backspace);
    EXPECT_EQ(f.store.state().enteredPIN, "12");
    EXPECT_EQ(sheet.pinEntry()->dots()->filled(), 2);
}

TEST(UnlockPanelUi, ReturnOnAnEmptyFieldReportsActivityOnlyAndASubmissionEmptiesTheField) {
    StoreFixture f(passwordLock());
    int activity = 0;
    PasswordUnlockView view(
        UnlockStoreRef::of(f.store), [&] { ++activity; }, f.world.localization);
    showAndWait(view);
    EXPECT_TRUE(view.field()->hasFocus()) << "the field takes the keyboard as the view comes on screen";

    // Return on an empty field only reports activity. It sends no action, and the button stays
    // disabled.
    QTest::keyClick(view.field(), Qt::Key_Return);
    EXPECT_EQ(activity, 1);
    EXPECT_TRUE(f.actions.empty());
    EXPECT_FALSE(view.unlockButton()->isEnabled());

    QTest::keyClicks(view.field(), "ab");
    // Cleared after the typing, so only Return's actions remain: first the submission and last an
    // empty passwordEntered, which empties the field.
    f.actions.clear();
    QTest::keyClick(view.field(), Qt::Key_Return);
    ASSERT_EQ(f.actions.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<F::passwordSubmitted>(f.actions[0]));
    EXPECT_EQ(f.actions[2], F::Action(F::passwordEntered{""}));
    EXPECT_TRUE(view.field()->text().isEmpty());
}

TEST(UnlockPanelUi, TheFingerprintExtrasShowBesideAnotherMethodOnlyWhenFingerprintUnlockIsOn) {
    // The extras appear only when fingerprint unlock is on and the lock's method is something
    // other than the fingerprint.
    const struct {
        const char* name;
        UnlockMethod method;
        bool enabled;
        bool extras;
    } cases[] = {
        {"PIN with fingerprint on", UnlockMethod::pin, true, true},
        {"password with fingerprint on", UnlockMethod::password, true, true},
        {"PIN with fingerprint off", UnlockMethod::pin, false, false},
        {"fingerprint method", UnlockMethod::touchID, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f(F::make(c.method, 4, sha256Hex(kPIN), std::nullopt, c.enabled));
        // Holding the gate keeps the fake's authentication pending, so the click leaves the store
        // authenticating.
        f.world.localAuth->authenticateGate.hold();
        UnlockPanel panel(UnlockStoreRef::of(f.store), c.method, c.enabled, {}, {}, f.world.localization);
        showAndWait(panel);
        EXPECT_EQ(panel.touchIDButton() != nullptr, c.extras);
        if (!c.extras) {
            continue;
        }
        QTest::mouseClick(panel.touchIDButton(), Qt::LeftButton);
        EXPECT_TRUE(f.store.state().isAuthenticating);
        // Unavailability shows the message beside the method. The test expects it gone after 3 s
        // of virtual time.
        f.store.send(F::touchIDUnavailable{});
        ASSERT_TRUE(panel.touchIDMessage()->isVisible());
        EXPECT_EQ(panel.touchIDMessage()->text().toStdString(), "Fingerprint unlock is not available");
        f.world.advance(3s);
        EXPECT_FALSE(panel.touchIDMessage()->isVisible());
    }
}

TEST(UnlockPanelUi, ASuccessAlreadyReportedWhenThePanelComesOnScreenIsPassedOnAtOnce) {
    StoreFixture f(pinLock());
    // The success is reduced before the panel exists. Showing the panel must pass it on exactly
    // once.
    f.store.send(F::unlockAttempted{true});
    int unlocked = 0;
    UnlockPanel panel(
        UnlockStoreRef::of(f.store), UnlockMethod::pin, false, [&] { ++unlocked; }, {}, f.world.localization);
    showAndWait(panel);
    EXPECT_EQ(unlocked, 1);
}

// ---------------------------------------------------------------------------------------------------------
// Fingerprint views

TEST(TouchIDUnlockViewUi, AsksOnAppearingSaysToTouchTheReaderAndShowsOneStatusLine) {
    // A fingerprint lock with nothing cached, so no other entry can be offered.
    StoreFixture f(F::make(UnlockMethod::touchID, 4, std::nullopt, std::nullopt));
    f.world.localAuth->authenticateGate.hold();
    TouchIDUnlockView view(UnlockStoreRef::of(f.store), f.world.localization,
                           TouchIDUnlockView::Surface::card);
    showAndWait(view);
    // Coming on screen sends exactly one non-forced request, held pending by the gate.
    f.world.executor->runUntilIdle();
    ASSERT_EQ(f.count<F::touchIDRequested>(), 1);
    EXPECT_EQ(f.actions.front(), F::Action(F::touchIDRequested{false}));
    EXPECT_TRUE(view.readerLine()->isVisible()) << "the reader shows nothing of its own";
    EXPECT_FALSE(view.fallbackButton()->isVisible()) << "nothing else was cached";

    // One failing result, then the gate opens. The failure message replaces the line that asks to
    // touch the reader.
    f.world.localAuth->authenticateResult.once(FakeLocalAuth::AuthResult(false));
    f.world.localAuth->authenticateGate.release();
    f.world.executor->runUntilIdle();
    EXPECT_FALSE(view.readerLine()->isVisible());
    EXPECT_EQ(view.statusLine()->text().toStdString(), "Authentication failed. Try again.");
    f.store.send(F::touchIDUnavailable{});
    EXPECT_EQ(view.statusLine()->text().toStdString(), "Fingerprint unlock is not available");

    // The authenticate button sends a forced request.
    QTest::mouseClick(view.authenticateButton(), Qt::LeftButton);
    EXPECT_EQ(f.actions.back(), F::Action(F::touchIDRequested{true}));
}

// Fault mended: with the fingerprint method, a reader that stopped answering left only the emergency hotkey
// although the lock had cached a PIN.
TEST(TouchIDUnlockViewUi, AFingerprintLockOffersTheCachedEntryToo) {
    // With both hashes cached the PIN is offered. With only the password, the password is offered.
    const struct {
        const char* name;
        std::optional<std::string> pin;
        std::optional<std::string> password;
        const char* offer;
    } cases[] = {
        {"PIN cached", sha256Hex(kPIN), sha256Hex("correct-Horse9"), "Use PIN instead"},
        {"password cached", std::nullopt, sha256Hex("correct-Horse9"), "Use password instead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f(F::make(UnlockMethod::touchID, 4, c.pin, c.password));
        f.world.localAuth->authenticateGate.hold();
        int unlocked = 0;
        UnlockPanel panel(
            UnlockStoreRef::of(f.store), UnlockMethod::touchID, false, [&] { ++unlocked; }, {},
            f.world.localization);
        showAndWait(panel);
        ASSERT_NE(panel.touchIDView(), nullptr);
        CapsuleButton* offer = panel.touchIDView()->fallbackButton();
        ASSERT_TRUE(offer->isVisible());
        EXPECT_EQ(offer->text().toStdString(), c.offer);
        // The offer swaps in the entry and shows the way back to the fingerprint. Going back hides
        // it again, and a second offer brings the entry back.
        QTest::mouseClick(offer, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_TRUE(panel.backToTouchIDButton()->isVisible());
        // Back to the fingerprint, which asks the reader again, and once more to the offered entry.
        QTest::mouseClick(panel.backToTouchIDButton(), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_NE(panel.touchIDView(), nullptr);
        EXPECT_FALSE(panel.backToTouchIDButton()->isVisible());
        QTest::mouseClick(panel.touchIDView()->fallbackButton(), Qt::LeftButton);
        QApplication::processEvents();
        // The offered entry must accept the right credential. The unlocked callback runs once, and
        // the way back stays visible.
        if (c.pin) {
            ASSERT_NE(panel.pinView(), nullptr);
            for (char digit : kPIN) {
                QTest::mouseClick(panel.pinView()->key(digit - '0'), Qt::LeftButton);
            }
        } else {
            ASSERT_NE(panel.passwordView(), nullptr);
            QTest::keyClicks(panel.passwordView()->field(), "correct-Horse9");
            QTest::keyClick(panel.passwordView()->field(), Qt::Key_Return);
        }
        EXPECT_EQ(unlocked, 1);
        EXPECT_TRUE(panel.backToTouchIDButton()->isVisible());
    }
}

// Fault mended: the sheet offered its fingerprint button whatever the owner's fingerprint switch said.
TEST(TouchIDButtonUi, OfferedOnlyWithAReaderAndFingerprintUnlockOnAndNeverAskedWhileDrawing) {
    const struct {
        const char* name;
        bool enabled;
        bool available;
        LocalAuthClient::BiometryType type;
        const char* label;
    } cases[] = {
        {"fingerprint on, reader", true, true, LocalAuthClient::BiometryType::touchID, "Use Fingerprint"},
        {"face reader", true, true, LocalAuthClient::BiometryType::faceID, "Use Face Recognition"},
        {"fingerprint off", false, true, LocalAuthClient::BiometryType::touchID, nullptr},
        {"no reader", true, false, LocalAuthClient::BiometryType::none, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f(pinLock(c.enabled));
        int questions = 0;
        LocalAuthClient client = f.world.localAuth->client();
        // The fake's isAvailable is wrapped to count how often it is asked. biometryType is fixed
        // per case.
        client.isAvailable = [&questions, available = c.available] {
            ++questions;
            return available;
        };
        client.biometryType = [type = c.type] {
            return type;
        };
        BiometricAvailability availability(std::make_shared<QtMainExecutor>(), client);
        PinEntryView view(UnlockStoreRef::of(f.store), f.world.localization, availability);
        showAndWait(view);
        // Until the availability answers, nothing is offered.
        EXPECT_FALSE(view.touchIDButton()->isOffered()) << "nothing shows before the first answer";
        availability.refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return availability.current().has_value(); }, 3000));
        // Five repaints must not ask again, so questions stays at 1. Drawing reads the cached
        // answer.
        for (int i = 0; i < 5; ++i) {
            view.repaint();
        }
        EXPECT_EQ(questions, 1);
        // Offered only with a reader and fingerprint unlock on. The label follows the biometry
        // type.
        EXPECT_EQ(view.touchIDButton()->isOffered(), c.label != nullptr);
        if (c.label) {
            EXPECT_EQ(view.touchIDButton()->button()->text().toStdString(), c.label);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// What a new panel or sheet starts with

TEST(UnlockViewsUi, EveryNewSheetStartsWithAnEmptyPasswordField) {
    StoreFixture f(passwordLock());
    BiometricAvailability availability(std::make_shared<QtMainExecutor>(), f.world.localAuth->client());
    {
        UnlockSheetView first(UnlockStoreRef::of(f.store), f.world.localization, availability);
        showAndWait(first);
        ASSERT_NE(first.passwordEntry(), nullptr);
        QTest::keyClicks(first.passwordEntry()->field(), "half-typed");
        EXPECT_EQ(f.store.state().enteredPassword, "half-typed");
    }
    UnlockSheetView second(UnlockStoreRef::of(f.store), f.world.localization, availability);
    showAndWait(second);
    // The new sheet's field starts empty, whatever the store's entered password holds.
    EXPECT_TRUE(second.passwordEntry()->field()->text().isEmpty());
    EXPECT_NE(second.footer(), nullptr);
}

// Fault mended: digits typed into a card that then hid came back with it, and the next whole PIN completed
// the old entry, a failed attempt.
TEST(UnlockViewsUi, AnEntryLeftWhenTheCardHidesGoesWithItButTheFailedAttemptsStay) {
    // Runs the same scenario for the PIN and the password method.
    for (const UnlockMethod method : {UnlockMethod::pin, UnlockMethod::password}) {
        SCOPED_TRACE(rawValue(method));
        OverlayViewWorld world;
        LockOverlayContent content = OverlayViewWorld::content(true);
        content.unlockMethod = method;
        content.cachedPINHash = sha256Hex(kPIN);
        content.cachedPasswordHash = sha256Hex("correct-Horse9");
        LockOverlayView view(content, world.environment());
        view.resize(1024, 900);
        showAndWait(view);
        // One failed attempt, then activity, which brings up the panel.
        view.unlockStore()->send(F::unlockAttempted{false});
        view.recordUserActivity();
        auto* panel = dynamic_cast<UnlockPanel*>(view.unlockPanel());
        ASSERT_NE(panel, nullptr);
        if (method == UnlockMethod::pin) {
            QTest::mouseClick(panel->pinView()->key(2), Qt::LeftButton);
            QTest::mouseClick(panel->pinView()->key(5), Qt::LeftButton);
        } else {
            QTest::keyClicks(panel->passwordView()->field(), "half");
        }
        // Waits out the hint, within the animation time plus 3 s.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !view.isHintShown(); }, LockOverlayView::kAnimationMs + 3000));

        world.advance(6s);  // idle: the panel goes, and what was typed into it at once
        EXPECT_FALSE(view.showUnlockUI()) << "the clearing is not the user's activity";
        const F::State& state = view.unlockStore()->state();
        EXPECT_TRUE(state.enteredPIN.empty());
        EXPECT_TRUE(state.enteredPassword.empty());
        // Only the typed entry is cleared. The single failure still counts.
        EXPECT_EQ(state.failedAttempts, 1);
        ASSERT_EQ(view.unlockPanel(), panel) << "still fading out";
        if (method == UnlockMethod::password) {
            EXPECT_TRUE(panel->passwordView()->field()->text().isEmpty());
        }
        // The panel is gone only after its fade-out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.unlockPanel() == nullptr; },
                                    LockOverlayView::kAnimationMs + 3000));

        // New activity builds a new panel. It starts empty and still shows the failure line, since
        // one failure remains.
        view.recordUserActivity();
        panel = dynamic_cast<UnlockPanel*>(view.unlockPanel());
        ASSERT_NE(panel, nullptr);
        if (method == UnlockMethod::pin) {
            EXPECT_EQ(panel->pinView()->dots()->filled(), 0);
            EXPECT_TRUE(panel->pinView()->failureLine()->isVisibleTo(panel));
        } else {
            EXPECT_TRUE(panel->passwordView()->field()->text().isEmpty());
            EXPECT_TRUE(panel->passwordView()->failureLine()->isVisibleTo(panel));
        }
    }
}

// Fault mended: the overlay's windows made again came with a store whose count started at zero.
TEST(UnlockViewsUi, ThePanelOfAWindowMadeAgainShowsTheLocksRunningCooldown) {
    OverlayViewWorld world;
    LockOverlayContent content = OverlayViewWorld::content(true);
    content.cachedPINHash = sha256Hex(kPIN);
    // Both windows below are built from this content, so they share one limiter.
    content.attemptLimiter = std::make_shared<UnlockAttemptLimiter>();
    {
        LockOverlayView first(content, world.environment());
        showAndWait(first);
        // Five failures in the first window. The test expects them to start a 30-second cooldown,
        // and the window is destroyed at the end of the scope.
        for (int i = 0; i < 5; ++i) {
            first.unlockStore()->send(F::unlockAttempted{false});
        }
    }
    // Ten seconds of virtual time pass with no window, so the new window's store reads 30 − 10 =
    // 20 seconds.
    world.advance(10s);
    LockOverlayView again(content, world.environment(false));
    showAndWait(again);
    again.recordUserActivity();
    auto* panel = dynamic_cast<UnlockPanel*>(again.unlockPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(again.unlockStore()->state().remainingCooldownSeconds, 20);
    EXPECT_FALSE(panel->pinView()->key(1)->isEnabled());
    EXPECT_EQ(panel->pinView()->cooldownLine()->text().toStdString(),
              "Too many attempts. Try again in 20 s.");
    // One second more takes the line from 20 s to 19 s.
    world.advance(1s);
    EXPECT_EQ(panel->pinView()->cooldownLine()->text().toStdString(),
              "Too many attempts. Try again in 19 s.");
}

}  // namespace
}  // namespace lumenvale
