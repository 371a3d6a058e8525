#pragma once

#include <functional>

#include "Features/Unlock/CircleKeyButton.h"

namespace lumenvale {

// One digit key of the unlock sheet's keypad: the digit at 24 medium on a 60-point circle of the subtle
// fill.
class PinButton : public CircleKeyButton {
public:
    PinButton(const QString& digit, std::function<void()> action, QWidget* parent = nullptr);
};

}  // namespace lumenvale
