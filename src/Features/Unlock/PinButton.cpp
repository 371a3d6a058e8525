/*
 * Makes one digit key for the unlock sheet's keypad; the action is moved into the click connection
 * and called on every click.
 */
#include "Features/Unlock/PinButton.h"

#include "Components/StyleTokens.h"

namespace lumenvale {

PinButton::PinButton(const QString& digit, std::function<void()> action, QWidget* parent)
    : CircleKeyButton(digit,
                      Look{60, Tint{Color::subtleFill, 1.0}, Font::system(24, QFont::Medium), 20, Tint{}},
                      parent) {
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

}  // namespace lumenvale
