#pragma once

#include <cstdint>

#include "Clients/TapEvent.h"

namespace lumenvale {

// One X11 device event (core or XInput2), reduced to what the tap decides on.
struct X11InputEvent {
    enum class Kind { keyPress, keyRelease, buttonPress, buttonRelease, motion };
    Kind kind = Kind::motion;
    std::uint32_t button = 0;   // button events: 1 left, 2 middle, 3 right, 4–7 wheel, 8+ extra buttons
    std::uint32_t keycode = 0;  // key events: the X keycode, which names the key's position
    std::uint32_t keysym = 0;   // key events: the keysym of the key's unshifted level in the current layout
    std::uint16_t state = 0;    // the X modifier and button mask from before the event
    bool autoRepeat = false;    // key presses: produced by auto-repeat
};

// X state bits → flag bits: Shift, Lock = Caps Lock, Control, Mod1 = Option, Mod4 = Command. Num Lock
// (Mod2) and the others have no flag.
std::uint64_t tapFlagsFromX11State(std::uint16_t state);

TapEvent translateX11Event(const X11InputEvent& event);

}  // namespace lumenvale
