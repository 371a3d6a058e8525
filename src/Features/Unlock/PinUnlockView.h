#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "Features/Unlock/UnlockStoreRef.h"
#include "Runtime/ObserverToken.h"

class QAbstractButton;

namespace lumenvale {

class LocalizationManager;
class PinDotsView;
class PinPadButton;
class CircleKeyButton;
class TintedLabel;

// The lock screen card's PIN entry: the dots, the keypad 1-9 / blank / 0 / delete, the failure line and,
// in a cooldown, the count-down with every key disabled. Digits and Backspace typed on the keyboard work
// like the keys. Every key reports activity first.
class PinUnlockView : public QWidget {
public:
    PinUnlockView(UnlockStoreRef store, std::function<void()> onUserActivity,
                  const LocalizationManager& texts, QWidget* parent = nullptr);

    PinPadButton* key(int digit) const { return keys_.at(static_cast<std::size_t>(digit)); }
    CircleKeyButton* deleteKey() const { return deleteKey_; }
    PinDotsView* dots() const { return dots_; }
    TintedLabel* failureLine() const { return failureLine_; }
    TintedLabel* cooldownLine() const { return cooldownLine_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render(const UnlockFeature::State& state);
    void enterDigit(int digit);
    void deleteDigit();

    UnlockStoreRef store_;
    std::function<void()> onUserActivity_;
    const LocalizationManager& texts_;
    PinDotsView* dots_ = nullptr;
    TintedLabel* failureLine_ = nullptr;
    TintedLabel* cooldownLine_ = nullptr;
    std::vector<PinPadButton*> keys_;  // by digit
    CircleKeyButton* deleteKey_ = nullptr;
    ObserverToken observation_;
};

}  // namespace lumenvale
