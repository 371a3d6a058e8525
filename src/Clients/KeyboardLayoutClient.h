#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumenvale {

// What the keyboard layout in use puts on each key position, to name a hotkey's key the way the user's
// keyboard types it. The stored key codes name positions (X11KeyPositions.h); the layout decides which
// character each position types.
struct KeyboardLayoutClient {
    // The character the key at this stored key code types without modifiers in the layout in use, upper-cased
    // as keycaps print letters ("U", "Ü", "Я"); a dead key gives the accent it puts on the next letter. None
    // for a key that types no visible character, or when the layout cannot be read.
    std::function<std::optional<std::string>(std::int64_t keyCode)> keySymbol;

    static KeyboardLayoutClient testValue();
};

// Tests get no layout, without a runtime issue: every view that shows a hotkey asks, and a key then keeps
// the name it has on a US keyboard. A test that needs a layout installs a FakeKeyboardLayout.
struct KeyboardLayoutClientKey {
    using Value = KeyboardLayoutClient;
    static Value testValue() { return KeyboardLayoutClient::testValue(); }
    static const char* name() { return "keyboardLayoutClient"; }
};

}  // namespace lumenvale
