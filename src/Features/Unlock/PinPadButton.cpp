/*
 * Makes one digit key for the lock screen card's keypad; the action is moved into the click
 * connection.
 */
#include "Features/Unlock/PinPadButton.h"

namespace lumenvale {

PinPadButton::PinPadButton(const QString& digit, std::function<void()> action, QWidget* parent)
    : CircleKeyButton(
          digit,
          Look{50, Tint{SystemColor::gray, 0.15}, cardFont(22, QFont::Medium), 18, Tint{whiteColor, 1.0}},
          parent) {
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

}  // namespace lumenvale
