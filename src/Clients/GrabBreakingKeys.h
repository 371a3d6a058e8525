#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lumenvale {

// The XKB actions the keyboard map binds to one key, each as the server sends it: the type, then 7 bytes of
// data.
struct XkbKeyActions {
    std::uint8_t keycode = 0;
    std::vector<std::array<std::uint8_t, 8>> actions;
};

// Whether a key lets the keyboard take the grabs away from us: the server's private actions "Ungrab"
// (deactivates every grab) and "ClsGrb" (closes the connection of the grabbing client). The keyboard option
// grab:break_actions binds them to Ctrl+Alt+KP_Divide and Ctrl+Alt+KP_Multiply. The keysyms XF86Ungrab and
// XF86ClearGrab alone do nothing: every standard map carries them on those keys, and only that option's
// compatibility map turns them into the actions.
bool breaksGrabs(const XkbKeyActions& key);

// The keycodes of the keys that do, in the order given.
std::vector<std::uint8_t> grabBreakingKeycodes(const std::vector<XkbKeyActions>& keys);

}  // namespace lumenvale
