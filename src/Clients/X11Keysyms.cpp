/*
 * Sorts X11 keysyms into the tap's modifier flag bits and tells the special-key range apart; the
 * key codes themselves come from key positions, not from here.
 */
#include "Clients/X11Keysyms.h"

#include "Clients/TapEvent.h"

namespace lumenvale {

std::uint64_t modifierFlagForKeysym(std::uint32_t keysym) {
    switch (keysym) {
        case 0xffe1:  // Shift_L
        case 0xffe2:  // Shift_R
            return TapEventFlags::shift;
        case 0xffe3:  // Control_L
        case 0xffe4:  // Control_R
            return TapEventFlags::control;
        case 0xffe5:  // Caps_Lock
            return TapEventFlags::capsLock;
        // Meta, Alt and ISO_Level3_Shift (AltGr) all count as Option.
        case 0xffe7:  // Meta_L
        case 0xffe8:  // Meta_R
        case 0xffe9:  // Alt_L
        case 0xffea:  // Alt_R
        case 0xfe03:  // ISO_Level3_Shift
            return TapEventFlags::option;
        case 0xffeb:  // Super_L
        case 0xffec:  // Super_R
            return TapEventFlags::command;
        // Num Lock, Scroll Lock and every ordinary key get no flag.
        default:
            return 0;
    }
}

bool isSystemDefinedKeysym(std::uint32_t keysym) {
    // Both ends are inclusive.
    return keysym >= 0x1008ff00 && keysym <= 0x1008ffff;
}

}  // namespace lumenvale
