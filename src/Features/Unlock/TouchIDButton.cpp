/*
 * Shows a biometric button in the unlock sheet and keeps it in step with the unlock store and the
 * biometric availability. A change from either source calls render. render hides the button unless
 * the state allows a fingerprint and the reader is available; otherwise it picks the symbol, the
 * English label and the enabled state. A click asks the store to authenticate.
 */
#include "Features/Unlock/TouchIDButton.h"

#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Features/Unlock/BiometricAvailability.h"
#include "Features/Unlock/CapsuleButton.h"

namespace lumenvale {
namespace {

const char* labelFor(LocalAuthClient::BiometryType type) {
    switch (type) {
        case LocalAuthClient::BiometryType::touchID:
            return "Use Fingerprint";
        case LocalAuthClient::BiometryType::faceID:
            return "Use Face Recognition";
        case LocalAuthClient::BiometryType::none:
            break;
    }
    // Reached for BiometryType::none and for any value the switch does not name.
    return "Use Biometrics";
}

}  // namespace

TouchIDButton::TouchIDButton(UnlockStoreRef store, BiometricAvailability& availability, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), availability_(availability) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new CapsuleButton(QString(),
                                CapsuleButton::Look{Font::buttonLabel(), Tint{SystemColor::accent, 1.0},
                                                    Tint{SystemColor::accent, 0.1}, 16, 0, 36, 16, 8},
                                this);
    button_->setHidden(true);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    QObject::connect(button_, &QAbstractButton::clicked, this,
                     [this] { store_.send(UnlockFeature::touchIDRequested{true}); });
    storeObservation_ =
        store_.observe([this](const UnlockFeature::State&, const UnlockFeature::State&) { render(); });
    availabilityObservation_ = availability_.observe([this] { render(); });
    // This first render sets the initial visibility before either source has changed.
    render();
}

bool TouchIDButton::isOffered() const {
    // isHidden reflects render's explicit show or hide, so the answer holds even before the widget
    // is on screen.
    return !button_->isHidden();
}

void TouchIDButton::render() {
    const auto* state = store_.state();
    const auto& status = availability_.current();
    // A missing state or availability counts as not offered.
    const bool offered = state && state->allowsTouchID() && status && status->available;
    button_->setVisible(offered);
    if (!offered) {
        return;
    }
    const bool face = status->type == LocalAuthClient::BiometryType::faceID;
    button_->setSymbol(face ? LockSymbol::faceID : LockSymbol::fingerprint);
    button_->setText(QString::fromLatin1(labelFor(status->type)));
    button_->setEnabled(!state->isCoolingDown());
}

}  // namespace lumenvale
