/*
 * Builds the lock screen card's password entry and keeps it in step with the unlock store. Each
 * edit of the masked field is sent to the store as the entered text. A submission from Return or
 * the Unlock button sends only a submit action, so the store must already hold the text when that
 * action arrives. render records the cooldown in cooling_, and both the text-change handler and
 * submit read that flag to keep the button and submissions shut.
 */
#include "Features/Unlock/PasswordUnlockView.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "Components/TintedLabel.h"
#include "Features/Unlock/CapsuleButton.h"
#include "Features/Unlock/UnlockEntryParts.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

PasswordUnlockView::PasswordUnlockView(UnlockStoreRef store, std::function<void()> onUserActivity,
                                       const LocalizationManager& texts, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), onUserActivity_(std::move(onUserActivity)), texts_(texts) {
    auto* column = cardEntryColumn(this, unlockText(texts_, "lockOverlay.enterPassword"));

    field_ = new QLineEdit(this);
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(unlockText(texts_, "lockOverlay.password"));
    field_->setFixedWidth(220);
    field_->setFont(cardFont(13));
    field_->setAttribute(Qt::WA_InputMethodEnabled, false);
    field_->setContextMenuPolicy(Qt::NoContextMenu);
    // A rounded field that reads on the dark card, its edge in the accent colour while it has the focus.
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid rgba(255, 255, 255, 70); border-radius: 6px;"
                       " padding: 5px 8px; background: rgba(0, 0, 0, 90); color: white; }"
                       " QLineEdit:focus { border-color: %1; }"
                       " QLineEdit:disabled { color: rgba(255, 255, 255, 90); }")
            .arg(SystemColor::accent(palette()).name()));
    column->addWidget(field_, 0, Qt::AlignHCenter);
    // Every change, the clearing after a submission included, reaches the store.
    QObject::connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // clearEntry raises this flag around its clear, so only the user's own edits count as
        // activity; the store and the button are updated either way.
        if (!clearingQuietly_) {
            reportActivity();
        }
        store_.send(UnlockFeature::passwordEntered{text.toStdString()});
        // An empty field or a running cooldown keeps the button disabled, and the fill turns gray
        // whenever the field is empty.
        unlockButton_->setEnabled(!text.isEmpty() && !cooling_);
        unlockButton_->setFill(Tint{text.isEmpty() ? SystemColor::gray : SystemColor::accent, 1.0});
    });
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });

    failureLine_ = new TintedLabel(SystemColor::red, cardFont(12), this);
    failureLine_->setText(unlockText(texts_, "lockOverlay.incorrectPassword"));
    column->addWidget(failureLine_, 0, Qt::AlignHCenter);

    unlockButton_ =
        new CapsuleButton(unlockText(texts_, "lockOverlay.unlock"),
                          CapsuleButton::Look{cardFont(14, QFont::DemiBold), Tint{whiteColor, 1.0},
                                              Tint{SystemColor::gray, 1.0}, 24, 10},
                          this);
    unlockButton_->setEnabled(false);
    QObject::connect(unlockButton_, &QAbstractButton::clicked, this, [this] { submit(); });
    column->addWidget(unlockButton_, 0, Qt::AlignHCenter);

    cooldownLine_ = new TintedLabel(SystemColor::red, cardFont(12), this);
    column->addWidget(cooldownLine_, 0, Qt::AlignHCenter);

    // The observer is registered only after every widget that render touches has been created.
    observation_ = store_.follow([this](const UnlockFeature::State& state) { render(state); });
}

void PasswordUnlockView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
}

void PasswordUnlockView::render(const UnlockFeature::State& state) {
    // Kept in a member because the text-change handler and submit decide on it between renders.
    cooling_ = state.isCoolingDown();
    field_->setEnabled(!cooling_);
    failureLine_->setVisible(state.failedAttempts > 0 && !cooling_);
    showCooldown(cooldownLine_, state, texts_, "lockOverlay.tooManyAttempts");
    unlockButton_->setEnabled(!field_->text().isEmpty() && !cooling_);
    // The visibility test keeps a hidden view from taking the focus from another widget.
    if (!cooling_ && !field_->hasFocus() && isVisible()) {
        field_->setFocus(Qt::OtherFocusReason);  // back from a cooldown, the field takes the keys again
    }
}

void PasswordUnlockView::clearEntry() {
    // The clear emits textChanged synchronously, so the flag is up exactly while the handler runs
    // for this clear.
    clearingQuietly_ = true;
    field_->clear();
    clearingQuietly_ = false;
}

void PasswordUnlockView::reportActivity() {
    if (onUserActivity_) {
        onUserActivity_();
    }
}

void PasswordUnlockView::submit() {
    // Activity is reported even for a refused submission, such as Return on an empty field.
    reportActivity();
    if (field_->text().isEmpty() || cooling_) {
        return;
    }
    // The submission carries no text, so it must precede the clear, whose textChanged then sends
    // an empty entry.
    store_.send(UnlockFeature::passwordSubmitted{});
    field_->clear();
}

}  // namespace lumenvale
