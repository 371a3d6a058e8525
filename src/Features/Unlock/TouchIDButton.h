#pragma once

#include <QWidget>

#include "Features/Unlock/UnlockStoreRef.h"
#include "Runtime/ObserverToken.h"

namespace lumenvale {

class BiometricAvailability;
class CapsuleButton;

// The unlock sheet's fingerprint button below its keypad. It is offered only while a reader can be asked
// (as last found, never asked while drawing) and the lock allows a fingerprint (the fingerprint method, or
// fingerprint unlock switched on); in a cooldown it is disabled. Its labels are fixed English text.
class TouchIDButton : public QWidget {
public:
    TouchIDButton(UnlockStoreRef store, BiometricAvailability& availability, QWidget* parent = nullptr);

    CapsuleButton* button() const { return button_; }
    bool isOffered() const;

private:
    void render();

    UnlockStoreRef store_;
    BiometricAvailability& availability_;
    CapsuleButton* button_ = nullptr;
    ObserverToken storeObservation_;
    ObserverToken availabilityObservation_;
};

}  // namespace lumenvale
