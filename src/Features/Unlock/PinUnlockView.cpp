/*
 * Builds the lock screen card's PIN entry and renders it from the unlock store. Keypad clicks and
 * typed keys both go through enterDigit and deleteDigit. Those call the activity callback before
 * sending the digit or delete action, so any accepted input counts as activity. render recomputes
 * the dots, the failure line, the count-down and the key enabling from each new state.
 */
#include "Features/Unlock/PinUnlockView.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Components/TintedLabel.h"
#include "Features/Lock/LockSymbols.h"
#include "Features/Unlock/PinDotsView.h"
#include "Features/Unlock/PinPadButton.h"
#include "Features/Unlock/UnlockEntryParts.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

PinUnlockView::PinUnlockView(UnlockStoreRef store, std::function<void()> onUserActivity,
                             const LocalizationManager& texts, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), onUserActivity_(std::move(onUserActivity)), texts_(texts) {
    // Strong focus lets the view take keyboard focus, so that keyPressEvent receives typed digits.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = cardEntryColumn(this, unlockText(texts_, "lockOverlay.enterPIN"));

    dots_ = new PinDotsView(14, 12, this);
    column->addWidget(dots_, 0, Qt::AlignHCenter);

    failureLine_ = new TintedLabel(SystemColor::red, cardFont(12), this);
    failureLine_->setText(unlockText(texts_, "lockOverlay.incorrectPIN"));
    column->addWidget(failureLine_, 0, Qt::AlignHCenter);

    auto* keypad = new QWidget(this);
    // The keypad's width is fixed, and layOutKeypad shares it equally among its three columns.
    keypad->setFixedWidth(180);
    auto* grid = new QGridLayout(keypad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(12);
    keys_.resize(10);
    for (int digit = 0; digit <= 9; ++digit) {
        keys_[static_cast<std::size_t>(digit)] = new PinPadButton(
            QString::number(digit), [this, digit] { enterDigit(digit); }, keypad);
    }
    deleteKey_ = new CircleKeyButton(
        LockSymbol::deleteLeft,
        CircleKeyButton::Look{50, Tint{SystemColor::gray, 0.2}, cardFont(18), 18, Tint{whiteColor, 1.0}},
        keypad);
    QObject::connect(deleteKey_, &QAbstractButton::clicked, this, [this] { deleteDigit(); });
    layOutKeypad(
        grid, [this](int digit) { return key(digit); }, deleteKey_, 50);
    column->addWidget(keypad, 0, Qt::AlignHCenter);

    cooldownLine_ = new TintedLabel(SystemColor::red, cardFont(12), this);
    column->addWidget(cooldownLine_, 0, Qt::AlignHCenter);

    observation_ = store_.follow([this](const UnlockFeature::State& state) { render(state); });
}

void PinUnlockView::render(const UnlockFeature::State& state) {
    const bool cooling = state.isCoolingDown();
    dots_->setDots(static_cast<int>(state.pinDigitCount), static_cast<int>(state.enteredPIN.size()));
    // After failed attempts the failure line shows only while no cooldown runs, so it never sits
    // beside the count-down.
    failureLine_->setVisible(state.failedAttempts > 0 && !cooling);
    showCooldown(cooldownLine_, state, texts_, "lockOverlay.tooManyAttempts");
    for (PinPadButton* key : keys_) {
        key->setEnabled(!cooling);
    }
    deleteKey_->setEnabled(!cooling);
}

void PinUnlockView::enterDigit(int digit) {
    // The callback is optional; without one, digits still reach the store.
    if (onUserActivity_) {
        onUserActivity_();
    }
    store_.send(UnlockFeature::pinDigitEntered{std::to_string(digit)});
}

void PinUnlockView::deleteDigit() {
    if (onUserActivity_) {
        onUserActivity_();
    }
    store_.send(UnlockFeature::pinDeleted{});
}

void PinUnlockView::keyPressEvent(QKeyEvent* event) {
    if (!handlePinKey(
            *event, store_.state(), [this](int digit) { enterDigit(digit); }, [this] { deleteDigit(); })) {
        QWidget::keyPressEvent(event);
    }
}

}  // namespace lumenvale
