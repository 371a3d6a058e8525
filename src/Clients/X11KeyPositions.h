#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lumenvale {

// The stored key codes name key positions, not the characters a layout puts on them. X keycodes name
// positions too (the Linux evdev code + 8), so one fixed table maps between the two: a layout change
// (Dvorak, Russian, …) never moves a hotkey, and a layout without Latin letters still has one. The event tap,
// the lock hotkey and the settings window's hotkey recorder (Qt's native scan code is the X keycode) all
// translate through it.

// The stored key code of the key at this X keycode; none for a position the table does not know.
std::optional<std::int64_t> virtualKeyCodeForX11Keycode(std::uint32_t keycode);

// Every X keycode whose position carries this stored key code, in ascending order (most have one; Insert
// shares the Help key's code, and a keypad's comma its decimal key's).
std::vector<std::uint8_t> x11KeycodesForVirtualKeyCode(std::int64_t keyCode);

}  // namespace lumenvale
