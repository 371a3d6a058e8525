/*
 * Builds the password column of the unlock sheet and keeps it in step with the unlock store. Each
 * edit sends the field's text to the store and re-checks the button. render applies each followed
 * state: cooldown, hint and focus. The button is enabled only while the field has text and no
 * cooldown is running.
 */
#include "Features/Unlock/PasswordEntryView.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/TintedLabel.h"
#include "Features/Unlock/UnlockEntryParts.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

PasswordEntryView::PasswordEntryView(UnlockStoreRef store, const QString& password,
                                     const LocalizationManager& texts, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), texts_(texts) {
    auto* column = sheetEntryColumn(this, unlockText(texts_, "lockOverlay.enterPassword"));

    // The starting password is set before textChanged is connected, so it is not sent back to the
    // store.
    field_ = new QLineEdit(password, this);
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(unlockText(texts_, "lockOverlay.password"));
    field_->setFont(Font::bodyText());
    field_->setFixedWidth(250);
    field_->setAttribute(Qt::WA_InputMethodEnabled, false);
    field_->setContextMenuPolicy(Qt::NoContextMenu);
    field_->setTextMargins(4, 3, 4, 3);
    column->addWidget(field_, 0, Qt::AlignHCenter);
    // Changes after the view was made reach the store, the emptying after a submission included.
    QObject::connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        store_.send(UnlockFeature::passwordEntered{text.toStdString()});
        updateButton();
    });
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] {
        // Return follows the button's rule of non-empty text only. During a cooldown the field is
        // disabled, so it gets no key presses.
        if (!field_->text().isEmpty()) {
            submit();
        }
    });

    unlockButton_ = new StyledButton(unlockText(texts_, "lockOverlay.unlock"),
                                     StyledButton::Style::borderedProminent, QMargins(16, 8, 16, 8), this);
    QObject::connect(unlockButton_, &QAbstractButton::clicked, this, [this] { submit(); });
    column->addWidget(unlockButton_, 0, Qt::AlignHCenter);

    cooldownLine_ = sheetNote(SystemColor::red, this);
    column->addWidget(cooldownLine_);

    hint_ = sheetHint(texts_, this);
    column->addWidget(hint_);

    observation_ = store_.follow([this](const UnlockFeature::State& state) { render(state); });
}

void PasswordEntryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
}

void PasswordEntryView::render(const UnlockFeature::State& state) {
    // cooling_ is kept because updateButton also runs on text edits, outside render.
    cooling_ = state.isCoolingDown();
    field_->setEnabled(!cooling_);
    showCooldown(cooldownLine_, state, texts_, "unlock.cooldown");
    hint_->setVisible(state.showHint && !cooling_);
    updateButton();
    // When a cooldown ends while the view is shown, focus returns to the field.
    if (!cooling_ && isVisible() && !field_->hasFocus()) {
        field_->setFocus(Qt::OtherFocusReason);
    }
}

void PasswordEntryView::updateButton() {
    unlockButton_->setEnabled(!field_->text().isEmpty() && !cooling_);
}

void PasswordEntryView::submit() {
    // The submission is sent before the field is emptied. Clearing fires textChanged, so the store
    // then receives an empty password after the submitted one.
    store_.send(UnlockFeature::passwordSubmitted{});
    field_->clear();
}

}  // namespace lumenvale
