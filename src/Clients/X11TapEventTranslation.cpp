/*
 * Turns one reduced X11 device event into a TapEvent in the stored codes. Key events take their
 * key code from the key's position, their flags from the X state, and their type from the keysym:
 * modifier keys become flagsChanged, special keys systemDefined, all others keyDown or keyUp.
 * Button and motion events carry only a type and flags.
 */
#include "Clients/X11TapEventTranslation.h"

#include "Clients/X11KeyPositions.h"
#include "Clients/X11Keysyms.h"

namespace lumenvale {
namespace {

// Bits of the standard X core modifier and button state mask; Mod2 (Num Lock) and Mod3 and Mod5
// are left out on purpose.
constexpr std::uint16_t kShiftMask = 1 << 0;
constexpr std::uint16_t kLockMask = 1 << 1;
constexpr std::uint16_t kControlMask = 1 << 2;
constexpr std::uint16_t kMod1Mask = 1 << 3;
constexpr std::uint16_t kMod4Mask = 1 << 6;
constexpr std::uint16_t kButton1Mask = 1 << 8;
constexpr std::uint16_t kButton2Mask = 1 << 9;
constexpr std::uint16_t kButton3Mask = 1 << 10;

// Keys with no code of their own still reach the overlay as keys, but never match a configured hotkey.
constexpr std::int64_t kUnknownKeyCode = -1;

TapEvent keyEvent(const X11InputEvent& event) {
    const bool press = event.kind == X11InputEvent::Kind::keyPress;
    TapEvent tap;
    tap.keyCode = virtualKeyCodeForX11Keycode(event.keycode).value_or(kUnknownKeyCode);
    // Example: Shift held while A is pressed gives state 0x0001, so the flags are shift (0x20000).
    tap.flags = tapFlagsFromX11State(event.state);
    // Only presses can be repeats, so a release never carries the mark.
    tap.isAutoRepeat = press && event.autoRepeat;
    // The modifier test comes before the special-key test, so a keysym counts as one or the other,
    // never both.
    if (const auto modifier = modifierFlagForKeysym(event.keysym); modifier != 0) {
        // X reports the state before the event; a modifier's own event carries the state after it.
        tap.type = TapEventType::flagsChanged;
        // Pressing Shift with nothing held gives state 0 and flags shift; releasing it gives state
        // ShiftMask, and clearing the bit leaves 0.
        tap.flags = press ? (tap.flags | modifier) : (tap.flags & ~modifier);
        return tap;
    }
    if (isSystemDefinedKeysym(event.keysym)) {
        tap.type = TapEventType::systemDefined;
        return tap;
    }
    tap.type = press ? TapEventType::keyDown : TapEventType::keyUp;
    return tap;
}

TapEventType buttonType(std::uint32_t button, bool press) {
    switch (button) {
        case 1:
            return press ? TapEventType::leftMouseDown : TapEventType::leftMouseUp;
        case 3:
            return press ? TapEventType::rightMouseDown : TapEventType::rightMouseUp;
        // Buttons 4 to 7 are the two wheel axes.
        case 4:
        case 5:
        case 6:
        case 7:
            // X reports each wheel step as a press and a release of a button.
            return TapEventType::scrollWheel;
        // Middle (2) and extra buttons (8 and above) are all "other".
        default:
            return press ? TapEventType::otherMouseDown : TapEventType::otherMouseUp;
    }
}

// When several buttons are held, left wins over right and right over middle: left plus right held
// gives leftMouseDragged.
TapEventType motionType(std::uint16_t state) {
    if (state & kButton1Mask) {
        return TapEventType::leftMouseDragged;
    }
    if (state & kButton3Mask) {
        return TapEventType::rightMouseDragged;
    }
    if (state & kButton2Mask) {
        return TapEventType::otherMouseDragged;
    }
    return TapEventType::mouseMoved;
}

}  // namespace

// Example: state 0x0045 (Shift, Control, Mod4) gives shift | control | command = 0x160000.
std::uint64_t tapFlagsFromX11State(std::uint16_t state) {
    std::uint64_t flags = 0;
    if (state & kShiftMask) {
        flags |= TapEventFlags::shift;
    }
    if (state & kLockMask) {
        flags |= TapEventFlags::capsLock;
    }
    if (state & kControlMask) {
        flags |= TapEventFlags::control;
    }
    if (state & kMod1Mask) {
        flags |= TapEventFlags::option;
    }
    if (state & kMod4Mask) {
        flags |= TapEventFlags::command;
    }
    return flags;
}

// Motion leaves the switch through the shared code after it; button events keep the default key
// code.
TapEvent translateX11Event(const X11InputEvent& event) {
    switch (event.kind) {
        case X11InputEvent::Kind::keyPress:
        case X11InputEvent::Kind::keyRelease:
            return keyEvent(event);
        case X11InputEvent::Kind::buttonPress:
        case X11InputEvent::Kind::buttonRelease: {
            TapEvent tap;
            tap.type = buttonType(event.button, event.kind == X11InputEvent::Kind::buttonPress);
            tap.flags = tapFlagsFromX11State(event.state);
            return tap;
        }
        case X11InputEvent::Kind::motion:
            break;
    }
    TapEvent tap;
    tap.type = motionType(event.state);
    tap.flags = tapFlagsFromX11State(event.state);
    return tap;
}

}  // namespace lumenvale
