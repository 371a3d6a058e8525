#pragma once

#include <cstdint>
#include <optional>

namespace lumenvale {

// X11 keysyms in the virtual key codes and modifier flags that the settings record stores. The key is
// named by the keysym of its unshifted level, so 'u' and 'U' are the same key.
std::optional<std::int64_t> virtualKeyCodeForKeysym(std::uint32_t keysym);

// The flag bit of a modifier key (Control = Ctrl, Option = Alt, Command = Super, Shift, Caps Lock); 0 for
// every other key.
std::uint64_t modifierFlagForKeysym(std::uint32_t keysym);

// Media, volume, brightness and similar special keys (the XF86 keysyms).
bool isSystemDefinedKeysym(std::uint32_t keysym);

}  // namespace lumenvale
