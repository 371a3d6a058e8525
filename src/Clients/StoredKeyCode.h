#pragma once

#include <cstdint>
#include <optional>

namespace lumenvale {

// The stored key number of the key at an X keycode (evdev code + 8): key positions of a US keyboard, so a
// layout change never moves a recorded hotkey. None for a keycode with no stored number.
std::optional<std::int64_t> storedKeyCode(std::uint32_t xKeycode);

// Whether a stored key number is one of the modifier keys (Shift, Control, Option, Command, Caps Lock,
// Fn): pressed alone they make no combination.
bool isModifierKeyCode(std::int64_t keyCode);

}  // namespace lumenvale
