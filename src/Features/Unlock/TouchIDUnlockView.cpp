/*
 * Builds the fingerprint entry for the lock screen's card or the unlock sheet and renders it from
 * the unlock store. A touchIDRequested is sent the first time the view comes on screen and on each
 * Authenticate click. render then shows the touch prompt while authenticating and one status line
 * for an error or a failed attempt. It also shows the fallback entry when a PIN or password digest
 * was cached, but only if the caller supplied a callback for it.
 */
#include "Features/Unlock/TouchIDUnlockView.h"

#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Components/TintedLabel.h"
#include "Features/Lock/LockSymbols.h"
#include "Features/Unlock/CapsuleButton.h"
#include "Features/Unlock/UnlockEntryParts.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

std::optional<UnlockMethod> TouchIDUnlockView::fallbackMethod(const UnlockFeature::State& state) {
    // The PIN is checked first, so a state that has both digests offers the PIN.
    if (state.cachedPINHash) {
        return UnlockMethod::pin;
    }
    if (state.cachedPasswordHash) {
        return UnlockMethod::password;
    }
    return std::nullopt;
}

TouchIDUnlockView::TouchIDUnlockView(UnlockStoreRef store, const LocalizationManager& texts, Surface surface,
                                     std::function<void()> onUseFallback, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), texts_(texts) {
    const bool card = surface == Surface::card;
    // On the card, font(18, QFont::DemiBold) is cardFont(18, QFont::DemiBold); on the sheet it is
    // Font::system(18, QFont::DemiBold).
    const auto font = [card](int size, QFont::Weight weight = QFont::Normal) {
        return card ? cardFont(size, weight) : Font::system(size, weight);
    };
    // The sheet passes no colour function, where the card passes white.
    const ColorFunction text = card ? whiteColor : nullptr;

    auto* column = entryColumn(this, 0, 20,
                               EntryHeading{LockSymbol::fingerprint, 64, text, font(18, QFont::DemiBold),
                                            unlockText(texts_, "lockOverlay.touchID")});
    auto* subtitle = new TintedLabel(SystemColor::secondaryLabel, font(14), this);
    subtitle->setText(unlockText(texts_, "lockOverlay.useTouchIDToUnlock"));
    column->addWidget(subtitle, 0, Qt::AlignHCenter);

    authenticate_ = new CapsuleButton(unlockText(texts_, "lockOverlay.authenticate"),
                                      CapsuleButton::Look{font(14, QFont::DemiBold), Tint{whiteColor, 1.0},
                                                          Tint{SystemColor::accent, 1.0}, 24, 10},
                                      this);
    QObject::connect(authenticate_, &QAbstractButton::clicked, this,
                     [this] { store_.send(UnlockFeature::touchIDRequested{true}); });
    column->addWidget(authenticate_, 0, Qt::AlignHCenter);

    reader_ = new TintedLabel(text, font(12), this);
    reader_->setOpacity(0.8);
    reader_->setText(unlockText(texts_, "lockOverlay.touchReaderNow"));
    column->addWidget(reader_, 0, Qt::AlignHCenter);

    status_ = new TintedLabel(SystemColor::orange, font(12), this);
    column->addWidget(status_, 0, Qt::AlignHCenter);

    fallback_ = new CapsuleButton(QString(), CapsuleButton::linkLook(font(13, QFont::Medium)), this);
    fallback_->setHidden(true);
    // Without a callback the button is never added to the layout, and this flag keeps render from
    // showing it.
    offersFallback_ = static_cast<bool>(onUseFallback);
    if (offersFallback_) {
        QObject::connect(fallback_, &QAbstractButton::clicked, this,
                         [onUseFallback = std::move(onUseFallback)] { onUseFallback(); });
        column->addWidget(fallback_, 0, Qt::AlignHCenter);
    }

    observation_ = store_.follow([this](const UnlockFeature::State& state) { render(state); });
}

void TouchIDUnlockView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag limits the automatic request to the first showing; later requests come from the
    // Authenticate button.
    if (!requested_) {
        requested_ = true;
        store_.send(UnlockFeature::touchIDRequested{false});
    }
}

void TouchIDUnlockView::render(const UnlockFeature::State& state) {
    reader_->setVisible(state.isAuthenticating);
    // An error message takes precedence over a failed attempt. The tint is reset in each branch
    // because one label serves both.
    if (state.touchIDErrorMessage) {
        status_->setTint(SystemColor::orange);
        // The error message itself serves as the localization key.
        status_->setText(unlockText(texts_, state.touchIDErrorMessage->c_str()));
        status_->setVisible(true);
    } else if (state.failedAttempts > 0) {
        status_->setTint(SystemColor::red);
        status_->setText(unlockText(texts_, "lockOverlay.authFailed"));
        status_->setVisible(true);
    } else {
        status_->setVisible(false);
    }
    const auto fallback = fallbackMethod(state);
    if (fallback && offersFallback_) {
        fallback_->setText(unlockText(texts_, *fallback == UnlockMethod::pin
                                                  ? "lockOverlay.usePINInstead"
                                                  : "lockOverlay.usePasswordInstead"));
        fallback_->setVisible(true);
    } else {
        fallback_->setVisible(false);
    }
}

}  // namespace lumenvale
