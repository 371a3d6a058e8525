#pragma once

#include <QWidget>

#include <vector>

#include "Features/Unlock/UnlockStoreRef.h"
#include "Runtime/ObserverToken.h"

namespace lumenvale {

class BiometricAvailability;
class CircleKeyButton;
class LocalizationManager;
class PinButton;
class PinDotsView;
class TintedLabel;
class TouchIDButton;

// The unlock sheet's PIN entry: the dots, the keypad (digits and Backspace typed on the keyboard work like
// its keys; the store submits the PIN once it is complete), the count-down of a cooldown with every key
// disabled, the fingerprint button, and the hint once three attempts failed (never beside the count-down).
class PinEntryView : public QWidget {
public:
    PinEntryView(UnlockStoreRef store, const LocalizationManager& texts, BiometricAvailability& availability,
                 QWidget* parent = nullptr);

    PinButton* key(int digit) const { return keys_.at(static_cast<std::size_t>(digit)); }
    CircleKeyButton* deleteKey() const { return deleteKey_; }
    PinDotsView* dots() const { return dots_; }
    TintedLabel* cooldownLine() const { return cooldownLine_; }
    TintedLabel* hint() const { return hint_; }
    TouchIDButton* touchIDButton() const { return touchIDButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render(const UnlockFeature::State& state);

    UnlockStoreRef store_;
    const LocalizationManager& texts_;
    PinDotsView* dots_ = nullptr;
    std::vector<PinButton*> keys_;  // by digit
    CircleKeyButton* deleteKey_ = nullptr;
    TintedLabel* cooldownLine_ = nullptr;
    TouchIDButton* touchIDButton_ = nullptr;
    TintedLabel* hint_ = nullptr;
    ObserverToken observation_;
};

}  // namespace lumenvale
