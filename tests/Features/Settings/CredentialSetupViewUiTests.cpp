// The credential set-up view over a real store with the in-memory keyring, under the offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeKeychain.h"
#include "Components/Symbol.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Features/Settings/CredentialSetupView.h"
#include "Features/Settings/FilteredPINTextField.h"
#include "Features/Settings/FilteredPasswordTextField.h"
#include "Features/Settings/PasswordStrengthIndicator.h"
#include "Features/Settings/StoredCredentials.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/RuntimeDependencies.h"
#include "Runtime/TestClock.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using F = CredentialSetupFeature;
using State = F::State;
using Items = std::map<std::string, std::string>;

// Widget texts are QStrings, so the localized value is converted for direct comparison.
QString text(std::string_view key) {
    return QString::fromStdString(localized(key));
}

// The colour of a box's outline: the middle of its top edge.
QColor outlineOf(QWidget* box) {
    // grab renders the widget offscreen into a pixmap; row 0 at the middle column lies on the top
    // border.
    const QImage image = box->grab().toImage();
    return image.pixelColor(image.width() / 2, 0);
}

bool isOrange(const QColor& color) {
    // This accepts a band of colours rather than one exact value: red above 200, green between 100
    // and 190, blue below 80.
    return color.red() > 200 && color.green() > 100 && color.green() < 190 && color.blue() < 80;
}

// A store with the fake keyring and the test clock, and the view over it in an active window.
class SetupScreen {
public:
    // Members initialize in declaration order: executor, clock, keychain, store, actions, view.
    // The store therefore finds the executor and clock already built. The keychain client and test
    // clock replace their dependencies, so effects reach the fake keyring and timers follow
    // clock->advance.
    explicit SetupScreen(State initial, Items items = {}) : keychain(FakeKeychain::make(std::move(items))) {
        auto dependencies =
            withDependencies(DependencyValues(DependencyContext::test), [this](DependencyValues& d) {
                d.set<KeychainClientKey>(keychain->client());
                d.set<ContinuousClockKey>(clock);
            });
        store = std::make_shared<CredentialSetupView::SetupStore>(std::move(initial), F{}, executor,
                                                                  dependencies);
        // Every reduced action is recorded in order, which is what sent<> filters later.
        store->setReductionHook([this](const F::Action& action, const State&) { actions.push_back(action); });
        view = std::make_unique<CredentialSetupView>(store);
        view->resize(520, 640);
        view->show();
        view->activateWindow();
        // Focus and key events reach the widgets only in an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // This drains the effects started on appearance, such as the existence check, before the
        // test acts.
        settle();
    }

    // Lets the effects answer and the widgets catch up.
    void settle() {
        // The manual executor runs nothing by itself; this runs queued effects until none remain.
        executor->runUntilIdle();
        QCoreApplication::processEvents();
        // The view replaces fields via deferred deletion. Flushing it here means find returns only
        // the new field and QPointers to the old one become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // replaced fields
    }

    template <class T = QWidget>
    T* find(const char* name) const {
        // findChild searches recursively by objectName and returns nullptr when nothing matches.
        return view->findChild<T*>(name);
    }
    QPushButton* primary() const { return find<QPushButton>("primaryButton"); }

    // Actions are a std::variant; get_if keeps only those of the requested alternative, in the
    // order they were reduced.
    template <class Case>
    std::vector<Case> sent() const {
        std::vector<Case> found;
        for (const auto& action : actions) {
            if (const auto* c = std::get_if<Case>(&action)) {
                found.push_back(*c);
            }
        }
        return found;
    }

    void type(QWidget* field, const QString& keys) {
        // The field takes focus first so the key clicks go where a user's would. settle then lets
        // the store answer each batch.
        field->setFocus();
        QTest::keyClicks(field, keys);
        settle();
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(executor);
    std::shared_ptr<FakeKeychain> keychain;
    std::shared_ptr<CredentialSetupView::SetupStore> store;
    std::vector<F::Action> actions;
    // Declared last so it is destroyed first, before the store it observes.
    std::unique_ptr<CredentialSetupView> view;
};

TEST(CredentialSetupView, ContinueIsEnabledExactlyAtFourOrSixPINDigits) {
    SetupScreen screen(State(UnlockMethod::pin, false));
    auto* field = screen.find<FilteredPINTextField>("pinField");
    ASSERT_NE(field, nullptr);
    // typed % 10 produces "1234567", one digit per call. Continue is on at 4 and 6, and stays on
    // at 7 because the field refuses the seventh digit.
    const bool expected[] = {false, false, false, true, false, true, true};  // after 1…7 digits typed
    for (int typed = 1; typed <= 7; ++typed) {
        screen.type(field, QString::number(typed % 10));
        EXPECT_EQ(screen.primary()->isEnabled(), expected[typed - 1]) << typed << " digits typed";
    }
    EXPECT_TRUE(testing::sameCredential(screen.store->state().newPIN,
                                        "123456"));  // the seventh was refused by the field
}

TEST(CredentialSetupView, PasswordContinueNeedsEightCharactersOnlyInTheNewStep) {
    struct Case {
        SetupStep step;
        int enabledFrom;  // characters typed
    };
    const Case cases[] = {{SetupStep::enterCurrent, 1}, {SetupStep::enterNew, 8}, {SetupStep::confirmNew, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(caseName(c.step)));
        // enterCurrent is reached only with an existing password flagged and one stored in the
        // fake keyring.
        const bool stored = c.step == SetupStep::enterCurrent;
        SetupScreen screen(State(UnlockMethod::password, stored),
                           stored ? Items{{"password", "x"}} : Items{});
        if (c.step == SetupStep::confirmNew) {
            // confirmNew is reached by entering a valid 8-character new password and pressing
            // Continue.
            screen.type(screen.find("passwordField"), "abcdefgh");
            screen.primary()->click();
            screen.settle();
        }
        ASSERT_EQ(screen.store->state().currentStep, c.step);
        auto* field = screen.find<FilteredPasswordTextField>("passwordField");
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(screen.primary()->isEnabled());
        const QString keys = "abcdefgh";
        for (int typed = 1; typed <= keys.size(); ++typed) {
            // One character per call, so Continue is checked after every character against
            // enabledFrom.
            screen.type(field, keys.mid(typed - 1, 1));
            EXPECT_EQ(screen.primary()->isEnabled(), typed >= c.enabledFrom) << typed << " characters";
        }
    }
}

TEST(CredentialSetupView, EachPasswordEditSendsTheWholeTextAndARefusedCharacterWarnsOncePerEdit) {
    SetupScreen screen(State(UnlockMethod::password, false));
    auto* field = screen.find<FilteredPasswordTextField>("passwordField");
    ASSERT_NE(field, nullptr);
    // The field refuses the space and the backslash. Each accepted edit sends the whole text: "a",
    // "ab", "abc". Each refused character sends one warning, giving 2.
    screen.type(field, "ab");
    screen.type(field, " ");
    screen.type(field, "\\");
    screen.type(field, "c");

    const auto edits = screen.sent<F::newPasswordChanged>();
    const char* const whole[] = {"a", "ab", "abc"};
    ASSERT_EQ(edits.size(), 3u);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        EXPECT_TRUE(testing::sameCredential(edits[i].text, whole[i])) << "edit " << i;
    }
    EXPECT_EQ(screen.sent<F::showInvalidCharacterWarning>().size(), 2u);
    EXPECT_TRUE(testing::sameCredential(field->text().toStdString(), "abc"));

    auto* warning = screen.find("warningRow");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisibleTo(screen.view.get()));
    EXPECT_TRUE(isOrange(outlineOf(screen.find("passwordBox"))));
    // The warning is cleared by a timer on the test clock, so advancing it 2 s hides the row and
    // restores the outline.
    screen.clock->advance(2s);
    screen.settle();
    EXPECT_FALSE(screen.store->state().showInvalidCharacterWarning);
    EXPECT_FALSE(warning->isVisibleTo(screen.view.get()));
    EXPECT_FALSE(isOrange(outlineOf(screen.find("passwordBox"))));
}

TEST(CredentialSetupView, StrengthMeterOnlyWhileANewPasswordIsTyped) {
    SetupScreen screen(State(UnlockMethod::password, false));
    auto* field = screen.find<FilteredPasswordTextField>("passwordField");
    auto* meter = screen.find<PasswordStrengthIndicator>("strengthIndicator");
    ASSERT_NE(meter, nullptr);
    // The meter is hidden while the field is empty. One letter rates veryWeak, and "abcdefG1!"
    // rates strong with bar 3 green.
    EXPECT_FALSE(meter->isVisibleTo(screen.view.get()));
    screen.type(field, "a");
    EXPECT_TRUE(meter->isVisibleTo(screen.view.get()));
    EXPECT_EQ(meter->strength(), PasswordStrength::veryWeak);
    screen.type(field, "bcdefG1!");
    EXPECT_EQ(meter->strength(), PasswordStrength::strong);
    EXPECT_EQ(meter->barColor(3), SystemColor::green(meter->palette()));
    screen.primary()->click();  // on to the confirmation
    screen.settle();
    // The indicator and field are found again after the step change rather than reused from
    // before.
    auto* confirmMeter = screen.find<PasswordStrengthIndicator>("strengthIndicator");
    ASSERT_NE(confirmMeter, nullptr);
    auto* confirmField = screen.find<FilteredPasswordTextField>("passwordField");
    screen.type(confirmField, "a");
    // On the confirmation step the meter stays hidden even after typing.
    EXPECT_FALSE(confirmMeter->isVisibleTo(screen.view.get()));
}

// Fault mended: undo emptied the masked field without telling the store, which kept the 9 characters.
TEST(CredentialSetupView, UndoAndRedoInTheMaskedFieldReachTheStoreLikeAnyEdit) {
    SetupScreen screen(State(UnlockMethod::password, false));
    auto* field = screen.find<FilteredPasswordTextField>("passwordField");
    auto* meter = screen.find<PasswordStrengthIndicator>("strengthIndicator");
    ASSERT_EQ(field->echoMode(), QLineEdit::Password);
    screen.type(field, "abcdefgh1");
    ASSERT_TRUE(screen.primary()->isEnabled());

    // Undo, redo, undo after typing 9 characters. After each, the store must hold the field's text
    // and Continue must follow the 8-character rule. The meter must show exactly when text is
    // present.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Undo), QKeySequence(QKeySequence::Redo),
                                     QKeySequence(QKeySequence::Undo)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        QTest::keySequence(field, keys);
        screen.settle();
        EXPECT_EQ(field->text().toStdString(), screen.store->state().newPassword);
        EXPECT_EQ(screen.primary()->isEnabled(), field->text().size() >= 8);
        EXPECT_EQ(meter->isVisibleTo(screen.view.get()), !field->text().isEmpty());
    }
    EXPECT_TRUE(field->text().isEmpty()) << "undo in a masked field clears it";
    EXPECT_TRUE(screen.store->state().newPassword.empty());
}

TEST(CredentialSetupView, TheEyeButtonSwapsTheFieldKeepingItsTextAndTheNewOneTakesFocus) {
    SetupScreen screen(State(UnlockMethod::password, false));
    auto* secure = screen.find<FilteredPasswordTextField>("passwordField");
    screen.type(secure, "secret1!");
    EXPECT_EQ(secure->echoMode(), QLineEdit::Password);

    auto* eye = screen.find<QAbstractButton>("eyeButton");
    ASSERT_NE(eye, nullptr);
    eye->click();
    screen.settle();
    // The eye button puts a new field in place. QPointer turns null if that widget is deleted, so
    // the wait below cannot touch a dangling pointer.
    QPointer<FilteredPasswordTextField> plain = screen.find<FilteredPasswordTextField>("passwordField");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(testing::sameCredential(plain->text().toStdString(), "secret1!"));
    // Focus arrives through queued events, so this polls for up to 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return plain && plain->hasFocus(); }, 2000));

    screen.find<QAbstractButton>("eyeButton")->click();
    screen.settle();
    EXPECT_EQ(screen.find<FilteredPasswordTextField>("passwordField")->echoMode(), QLineEdit::Password);
    // Each click sends exactly one toggle action.
    EXPECT_EQ(screen.sent<F::togglePasswordVisibility>().size(), 2u);
}

TEST(CredentialSetupView, AWrongCurrentPINIsEmptiedInTheFieldWithTheMessageShown) {
    // The keyring holds pin "1234", so appearance sends one checkExistingPIN. A wrong PIN
    // confirmed with Return empties the field, disables Continue and shows the error row with its
    // message.
    SetupScreen screen(State(UnlockMethod::pin, true), {{"pin", "1234"}});
    EXPECT_EQ(screen.sent<F::checkExistingPIN>().size(), 1u);  // on appearance
    auto* field = screen.find<FilteredPINTextField>("pinField");
    screen.type(field, "4321");
    QTest::keyClick(field, Qt::Key_Return);
    screen.settle();
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(screen.primary()->isEnabled());
    EXPECT_TRUE(screen.find("errorRow")->isVisibleTo(screen.view.get()));
    EXPECT_EQ(screen.find<QLabel>("errorText")->text(), text("credential.pin.incorrectTryAgain"));
}

TEST(CredentialSetupView, APINFlowFromTheFirstDigitToDoneThenTheHostIsAskedToClose) {
    SetupScreen screen(State(UnlockMethod::pin, false));
    // Full PIN flow: step 1 of 2, format message for "2468", Return to confirm, then a save that
    // leaves exactly one keyring item.
    QSignalSpy dismissed(screen.view.get(), &CredentialSetupView::dismissRequested);
    EXPECT_EQ(screen.find<QLabel>("stepIndicator")->text(),
              QString::fromStdString(localizedFormat("credential.step", 1, 2)));
    screen.type(screen.find("pinField"), "2468");
    EXPECT_EQ(screen.find<QLabel>("validationText")->text(), text("credential.pin.formatCorrect"));
    QTest::keyClick(screen.find("pinField"), Qt::Key_Return);
    screen.settle();

    // A new field for the new step, empty, focused by itself.
    QPointer<FilteredPINTextField> confirm = screen.find<FilteredPINTextField>("pinField");
    ASSERT_TRUE(confirm);
    // focusKey pairs the step names; a fresh key gives the confirmation field its own widget and
    // focus.
    EXPECT_EQ(confirm->focusKey(), "confirmNew-confirmNew");
    EXPECT_EQ(confirm->text(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return confirm && confirm->hasFocus(); }, 2000));
    screen.type(confirm, "2468");
    QTest::keyClick(confirm, Qt::Key_Return);
    screen.settle();
    EXPECT_TRUE(testing::storesExactly(screen.keychain->items, Items{{"pin", "2468"}}));

    auto* done = screen.find<QPushButton>("doneButton");
    ASSERT_TRUE(done->isVisibleTo(screen.view.get()));
    EXPECT_EQ(screen.find("pinField"), nullptr);         // success shows no field
    // Escape on success sends nothing, and Return sends successConfirmTapped and dismisses once.
    QTest::keyClick(screen.view.get(), Qt::Key_Escape);  // no Cancel on the success view
    screen.settle();
    EXPECT_TRUE(screen.sent<F::cancelButtonTapped>().empty());
    QTest::keyClick(screen.view.get(), Qt::Key_Return);
    screen.settle();
    EXPECT_EQ(screen.sent<F::successConfirmTapped>().size(), 1u);
    EXPECT_EQ(dismissed.count(), 1);
    // Advancing 5 s shows that no timer sends a second dismissal.
    screen.clock->advance(5s);
    screen.settle();
    EXPECT_EQ(dismissed.count(), 1);
}

TEST(CredentialSetupView, EscapeCancelsAnInputStep) {
    SetupScreen screen(State(UnlockMethod::password, false));
    QSignalSpy dismissed(screen.view.get(), &CredentialSetupView::dismissRequested);
    // On an input step Escape sends cancelButtonTapped and asks the host to close.
    QTest::keyClick(screen.find("passwordField"), Qt::Key_Escape);
    screen.settle();
    EXPECT_EQ(screen.sent<F::cancelButtonTapped>().size(), 1u);
    EXPECT_EQ(dismissed.count(), 1);
}

TEST(CredentialSetupView, CancelWaitsWhileASaveRuns) {
    SetupScreen screen(State(UnlockMethod::password, false));
    screen.type(screen.find("passwordField"), "abcdefgh");
    screen.primary()->click();
    screen.settle();
    screen.type(screen.find("passwordField"), "abcdefgh");
    // Holding the gate keeps the keyring save pending. Meanwhile Cancel and Continue are disabled
    // and Escape sends nothing. Releasing it lets the save finish into success.
    screen.keychain->setGate.hold();
    screen.primary()->click();
    screen.settle();
    auto* cancel = screen.find<QPushButton>("cancelButton");
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(screen.primary()->isEnabled());
    QTest::keyClick(screen.find("passwordField"), Qt::Key_Escape);
    screen.settle();
    EXPECT_TRUE(screen.sent<F::cancelButtonTapped>().empty());
    screen.keychain->setGate.release();
    screen.settle();
    EXPECT_EQ(screen.store->state().currentStep, SetupStep::success);
}

TEST(CredentialSetupView, AnUnreadableKeyringOffersToTryAgain) {
    SetupScreen screen(State(UnlockMethod::pin, false), {});
    // The appearance's check has answered; a second appearance meets a refusing keyring.
    screen.keychain->isStoredFailure.once({KeychainError::Kind::retrieveFailed, -25293});
    screen.view->hide();
    screen.view->show();
    screen.settle();
    EXPECT_TRUE(screen.store->state().existenceCheckFailed);
    EXPECT_EQ(screen.primary()->text(), text("credential.tryAgain"));
    EXPECT_TRUE(screen.primary()->isEnabled());
    EXPECT_TRUE(screen.find("errorRow")->isVisibleTo(screen.view.get()));
    // Try again clears the failure flag, and Continue returns disabled because nothing has been
    // typed.
    screen.primary()->click();
    screen.settle();
    EXPECT_FALSE(screen.store->state().existenceCheckFailed);
    EXPECT_EQ(screen.primary()->text(), text("credential.continue"));
    EXPECT_FALSE(screen.primary()->isEnabled());
}

// Fault mended: without any keyring service the set-up read "Could not read the keyring" with a bare status.
TEST(CredentialSetupView, AFailedExistenceCheckSaysWhatProvidesAKeyringServiceWhenNoneAnswered) {
    // The message depends on the status. serviceUnavailableStatus gives the no-service text
    // without "status:". Any other status formats checkFailed with the error's description, which
    // contains "status:".
    struct Case {
        const char* name;
        std::int32_t status;
        bool noService;
    };
    const Case cases[] = {
        {"no keyring service", KeychainError::serviceUnavailableStatus, true},
        {"a refused read", -25293, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeychainError failure{KeychainError::Kind::retrieveFailed, c.status};
        SetupScreen screen(State(UnlockMethod::password, false), {});
        screen.keychain->isStoredFailure.once(failure);
        screen.view->hide();
        screen.view->show();
        screen.settle();
        ASSERT_TRUE(screen.find("errorRow")->isVisibleTo(screen.view.get()));
        const QString shown = screen.find<QLabel>("errorText")->text();
        const std::string expected = c.noService
                                         ? localized("settings.securityCheck.noServiceMessage")
                                         : localizedFormat("credential.checkFailed", failure.description());
        EXPECT_EQ(shown.toStdString(), expected);
        EXPECT_EQ(shown.contains(QStringLiteral("status:")), !c.noService) << shown.toStdString();
        EXPECT_EQ(screen.primary()->text(), text("credential.tryAgain"));
        EXPECT_TRUE(screen.primary()->isEnabled());
    }
}

TEST(CredentialSetupView, TheFieldsAreBoundByStepAndTheSuccessStepDropsEdits) {
    // Each step has its own field in the state. passwordFieldText shows the field of the current
    // step and nothing on success. Both edit helpers return nullopt on success, so edits there are
    // dropped.
    State state(UnlockMethod::password, true);
    state.currentPassword = "current";
    state.newPassword = "new-one!";
    state.confirmPassword = "confirm";
    struct Case {
        SetupStep step;
        std::string shown;
        bool sends;
    };
    const Case cases[] = {{SetupStep::enterCurrent, "current", true},
                          {SetupStep::enterNew, "new-one!", true},
                          {SetupStep::confirmNew, "confirm", true},
                          {SetupStep::success, "", false}};
    for (const Case& c : cases) {
        state.currentStep = c.step;
        EXPECT_EQ(CredentialSetupView::passwordFieldText(state), c.shown) << caseName(c.step);
        const auto action = CredentialSetupView::passwordEditAction(c.step, "typed");
        EXPECT_EQ(action.has_value(), c.sends) << caseName(c.step);
        EXPECT_EQ(CredentialSetupView::pinEditAction(c.step, "1").has_value(), c.sends) << caseName(c.step);
    }
    // An edit on enterNew maps to newPasswordChanged.
    EXPECT_TRUE(std::holds_alternative<F::newPasswordChanged>(
        *CredentialSetupView::passwordEditAction(SetupStep::enterNew, "x")));
}

TEST(CredentialSetupView, HeaderFollowsTheMethod) {
    struct Case {
        UnlockMethod method;
        Symbol icon;
        ColorFunction tint;
        bool stepIndicator;
        bool check;  // an existence check on appearance
    };
    // Icon and tint follow the method. The step indicator shows for pin and password only, and
    // only those two send one existence check on appearance; touchID sends none.
    const Case cases[] = {
        {UnlockMethod::pin, Symbol::numberSquareFill, SystemColor::blue, true, true},
        {UnlockMethod::password, Symbol::keyFill, SystemColor::purple, true, true},
        {UnlockMethod::touchID, Symbol::keyFill, SystemColor::accent, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.method)));
        SetupScreen screen(State(c.method, false));
        auto* icon = screen.find<SymbolView>("headerIcon");
        EXPECT_EQ(icon->symbol(), c.icon);
        // ColorFunction takes a palette, so the tint is resolved in the icon's own palette to
        // match what it paints.
        EXPECT_EQ(icon->currentColor(), c.tint(icon->palette()));
        EXPECT_EQ(screen.find("stepIndicator")->isVisibleTo(screen.view.get()), c.stepIndicator);
        EXPECT_EQ(screen.sent<F::checkExistingPIN>().size() + screen.sent<F::checkExistingPassword>().size(),
                  c.check ? 1u : 0u);
        EXPECT_EQ(screen.find<QLabel>("title")->text(),
                  QString::fromStdString(screen.store->state().title()));
    }
}

}  // namespace
}  // namespace lumenvale
