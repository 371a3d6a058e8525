/*
 * Builds the unlock sheet's PIN entry and renders it from the unlock store. Keypad clicks and
 * typed keys both become pinDigitEntered or pinDeleted actions sent straight to the store, with no
 * activity callback. The dots, key enabling, count-down and hint are recomputed in render from
 * each new state. The fingerprint button follows the store and the biometric availability on its
 * own.
 */
#include "Features/Unlock/PinEntryView.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Components/TintedLabel.h"
#include "Features/Lock/LockSymbols.h"
#include "Features/Unlock/PinButton.h"
#include "Features/Unlock/PinDotsView.h"
#include "Features/Unlock/TouchIDButton.h"
#include "Features/Unlock/UnlockEntryParts.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

PinEntryView::PinEntryView(UnlockStoreRef store, const LocalizationManager& texts,
                           BiometricAvailability& availability, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), texts_(texts) {
    // Strong focus lets the view itself take keyboard focus, which keyPressEvent needs in order to
    // see typed digits.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = sheetEntryColumn(this, unlockText(texts_, "unlock.title"));

    dots_ = new PinDotsView(16, 16, this);
    column->addWidget(dots_, 0, Qt::AlignHCenter);

    auto* keypad = new QWidget(this);
    auto* grid = new QGridLayout(keypad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(16);
    keys_.resize(10);
    for (int digit = 0; digit <= 9; ++digit) {
        keys_[static_cast<std::size_t>(digit)] = new PinButton(
            QString::number(digit),
            [this, digit] { store_.send(UnlockFeature::pinDigitEntered{std::to_string(digit)}); }, keypad);
    }
    deleteKey_ = new CircleKeyButton(
        LockSymbol::deleteLeft,
        CircleKeyButton::Look{60, Tint{Color::subtleFill, 1.0}, Font::bodyText(), 20, Tint{}}, keypad);
    QObject::connect(deleteKey_, &QAbstractButton::clicked, this,
                     [this] { store_.send(UnlockFeature::pinDeleted{}); });
    layOutKeypad(
        grid, [this](int digit) { return key(digit); }, deleteKey_, 60);
    column->addWidget(keypad);

    cooldownLine_ = sheetNote(SystemColor::red, this);
    column->addWidget(cooldownLine_);

    touchIDButton_ = new TouchIDButton(store_, availability, this);
    column->addWidget(touchIDButton_, 0, Qt::AlignHCenter);

    hint_ = sheetHint(texts_, this);
    column->addWidget(hint_);

    observation_ = store_.follow([this](const UnlockFeature::State& state) { render(state); });
}

void PinEntryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);  // the keyboard's digits go to the keypad
}

void PinEntryView::keyPressEvent(QKeyEvent* event) {
    const auto enter = [this](int digit) {
        store_.send(UnlockFeature::pinDigitEntered{std::to_string(digit)});
    };
    // Digits, Backspace and Delete are handled there and are swallowed without effect in a
    // cooldown or without a state; any other key goes to QWidget.
    if (!handlePinKey(*event, store_.state(), enter, [this] { store_.send(UnlockFeature::pinDeleted{}); })) {
        QWidget::keyPressEvent(event);
    }
}

void PinEntryView::render(const UnlockFeature::State& state) {
    const bool cooling = state.isCoolingDown();
    // There is one dot per PIN digit, filled per entered digit: with 2 of 6 entered, two are
    // filled.
    dots_->setDots(static_cast<int>(state.pinDigitCount), static_cast<int>(state.enteredPIN.size()));
    for (PinButton* key : keys_) {
        key->setEnabled(!cooling);
    }
    deleteKey_->setEnabled(!cooling);
    showCooldown(cooldownLine_, state, texts_, "unlock.cooldown");
    // The hint waits for the store's showHint flag and stays hidden while the count-down shows.
    hint_->setVisible(state.showHint && !cooling);
}

}  // namespace lumenvale
