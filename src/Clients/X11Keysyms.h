#pragma once

#include <cstdint>

namespace lumenvale {

// What kind of key an X11 keysym names. Key codes come from the key's position (X11KeyPositions.h); the
// keysym only tells modifier keys and special keys from the others.

// The flag bit of a modifier key (Control = Ctrl, Option = Alt, Command = Super, Shift, Caps Lock); 0 for
// every other key.
std::uint64_t modifierFlagForKeysym(std::uint32_t keysym);

// Media, volume, brightness and similar special keys (the XF86 keysyms).
bool isSystemDefinedKeysym(std::uint32_t keysym);

}  // namespace lumenvale
