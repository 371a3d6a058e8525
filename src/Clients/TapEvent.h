#pragma once

#include <cstdint>

namespace lumenvale {

// Input events in the codes the settings record stores: event-type numbers, virtual key codes and
// modifier flag bits. The X11 layer translates core and XInput2 events into these.
enum class TapEventType : int {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,   // a modifier key alone
    systemDefined = 14,  // media, brightness, volume and similar special keys
    scrollWheel = 22,
    tabletPointer = 23,
    tabletProximity = 24,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

namespace TapEventFlags {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
// Every bit that the input capture reports; a hotkey needing another could never be pressed.
inline constexpr std::uint64_t reportable = capsLock | shift | control | option | command;
}  // namespace TapEventFlags

struct TapEvent {
    TapEventType type = TapEventType::mouseMoved;
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
    // A key-down produced by the keyboard's auto-repeat of a held key, not by a new press.
    bool isAutoRepeat = false;

    bool operator==(const TapEvent&) const = default;
};

}  // namespace lumenvale
