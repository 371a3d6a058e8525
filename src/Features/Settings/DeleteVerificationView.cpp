/*
 * Builds the credential-deletion sheet: a fixed 400 × 350 window-modal dialog with a red trash
 * symbol, the title and message, a masked input, a hidden error row, Cancel and Delete buttons and
 * a warning line. The only state it keeps is the field's text. Every change to the text
 * re-evaluates Delete and emits inputValueEdited, while setInputValue writes the caller's value
 * without echoing it back. The buttons only emit confirmed or cancelled, and reject only emits
 * cancelled, so closing is left to the caller.
 */
#include "Features/Settings/DeleteVerificationView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/Symbol.h"
#include "Components/SymbolTextRow.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

DeleteVerificationView::DeleteVerificationView(const QString& title, const QString& message,
                                               InputType inputType, QWidget* parent)
    : QDialog(parent), inputType_(inputType) {
    setWindowModality(Qt::WindowModal);
    setFixedSize(400, 350);
    setWindowTitle(title);

    // The content is centred in the fixed frame; when it is taller than the frame less its padding (with
    // the error row), it takes from the vertical padding rather than squeezing the symbol or the field.
    auto* layout = new QVBoxLayout(this);
    // The 48-pixel side margins narrow the wrapped message and warning lines.
    layout->setContentsMargins(48, 12, 48, 12);
    layout->setSpacing(24);
    // This stretch and the one at the end are equal, so the content stays vertically centred.
    layout->addStretch(1);

    auto* header = new QVBoxLayout();
    header->setSpacing(8);
    auto* icon = new SymbolView(Symbol::trashCircleFill, 48, SystemColor::red, this);
    icon->setObjectName("icon");
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName("title");
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(Font::sheetTitle());
    titleLabel->setAlignment(Qt::AlignCenter);
    auto* messageLabel = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), this);
    messageLabel->setObjectName("message");
    messageLabel->setText(message);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    header->addWidget(icon, 0, Qt::AlignHCenter);
    header->addWidget(titleLabel);
    header->addWidget(messageLabel);
    layout->addLayout(header);

    // No filter and no length limit, for a PIN too: what was stored is what must be typed.
    input_ = new QLineEdit(this);
    input_->setObjectName("input");
    input_->setEchoMode(QLineEdit::Password);
    input_->setFont(Font::bodyText());
    // 32767 is QLineEdit's default maximum, so a stored credential of any ordinary length can be
    // typed back in full.
    input_->setMaxLength(32767);
    const bool pin = inputType == InputType::pin;
    input_->setPlaceholderText(pin ? toQString(localized("delete.enterCurrentPIN"))
                                   : toQString(localized("delete.enterCurrentPassword")));
    // A PIN gets a narrower, centred field and a password a wider, leading-aligned one.
    input_->setFixedWidth(pin ? 200 : 250);
    input_->setAlignment(pin ? Qt::AlignCenter : Qt::AlignLeading | Qt::AlignVCenter);
    // Asks the input method to hide the text and to offer no predictions for it.
    input_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
    layout->addWidget(input_, 0, Qt::AlignHCenter);

    errorRow_ = new SymbolTextRow(Symbol::exclamationmarkTriangleFill, 13, SystemColor::red,
                                  Font::descriptionText(), 6, SymbolTextRow::Placement::centred, this);
    errorRow_->setObjectName("errorRow");
    errorRow_->label()->setObjectName("errorText");
    errorRow_->hide();
    layout->addWidget(errorRow_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(16);
    cancelButton_ = new StyledButton(toQString(localized("delete.cancel")), StyledButton::Style::bordered,
                                     QMargins(16, 8, 16, 8), this);
    cancelButton_->setObjectName("cancelButton");
    deleteButton_ = new StyledButton(toQString(localized("delete.delete")),
                                     StyledButton::Style::borderedProminent, QMargins(16, 8, 16, 8), this);
    deleteButton_->setObjectName("deleteButton");
    deleteButton_->setTint(SystemColor::red);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(deleteButton_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* warning = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), this);
    warning->setObjectName("warning");
    warning->setText(toQString(localized("delete.warning")));
    warning->setAlignment(Qt::AlignCenter);
    warning->setWordWrap(true);
    warning->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(warning);
    layout->addStretch(1);

    // Every change but the caller's (set quietly): textEdited misses an undo, which empties a masked field.
    connect(input_, &QLineEdit::textChanged, this, [this](const QString& value) {
        updateDeleteButton();
        emit inputValueEdited(value);
    });
    // The buttons only report; the caller checks the text, deletes and closes.
    connect(cancelButton_, &QPushButton::clicked, this, &DeleteVerificationView::cancelled);
    connect(deleteButton_, &QPushButton::clicked, this, &DeleteVerificationView::confirmed);
    // The field starts empty, so Delete starts disabled.
    updateDeleteButton();
    input_->setFocus();
}

QString DeleteVerificationView::inputValue() const {
    return input_->text();
}

// Comparing first leaves the field and its cursor alone when the caller echoes the user's own
// text, and the blocker stops the caller's value from being re-emitted as an edit.
void DeleteVerificationView::setInputValue(const QString& value) {
    if (input_->text() != value) {
        const QSignalBlocker quiet(input_);
        input_->setText(value);
    }
    // Runs even with signals blocked, because the text may have changed without textChanged
    // reaching updateDeleteButton.
    updateDeleteButton();
}

// nullopt clears and hides the row; an empty string still shows it.
void DeleteVerificationView::setErrorMessage(const std::optional<QString>& message) {
    errorRow_->setText(message.value_or(QString()));
    errorRow_->setVisible(message.has_value());
}

// QDialog::reject is not called, so Escape or the close button leaves the sheet open until the
// caller closes it.
void DeleteVerificationView::reject() {
    emit cancelled();  // the caller closes the sheet
}

// Paints the whole dialog in the window background colour.
void DeleteVerificationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::windowBackground(palette()));
}

// Delete is enabled by any non-empty text, spaces included; checking the value is the caller's
// job.
void DeleteVerificationView::updateDeleteButton() {
    deleteButton_->setEnabled(!input_->text().isEmpty());
}

}  // namespace lumenvale
