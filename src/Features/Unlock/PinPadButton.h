#pragma once

#include <functional>

#include "Features/Unlock/CircleKeyButton.h"

namespace lumenvale {

// One digit key of the lock screen card's keypad: the digit at 22 medium on a 50-point grey circle.
class PinPadButton : public CircleKeyButton {
public:
    PinPadButton(const QString& digit, std::function<void()> action, QWidget* parent = nullptr);
};

}  // namespace lumenvale
