#pragma once

#include <cstdint>
#include <string>

namespace lumenvale {

// The stored modifier bits of a hotkey (Control = Ctrl, Option = Alt, Command = Super).
inline constexpr std::uint64_t hotkeyControlFlag = 0x40000;
inline constexpr std::uint64_t hotkeyOptionFlag = 0x80000;
inline constexpr std::uint64_t hotkeyCommandFlag = 0x100000;
inline constexpr std::uint64_t hotkeyShiftFlag = 0x20000;

// "Ctrl+Alt+Super+Shift+" for the bits that are set, always in that order, each with its "+"; other bits
// are ignored.
std::string hotkeyModifierSymbols(std::uint64_t flags);

// The name of the key at a stored key code: for a key that types a character, that character in the
// keyboard layout in use (KeyboardLayoutClient), else what a US keyboard types there ("U" for 32); for
// the others their usual name ("F12", "Space", "Esc", "Home", "Keypad 7"). A code of no key position is
// "Key" and the code ("Key52").
std::string hotkeyKeyName(std::int64_t keyCode);

// The modifier symbols followed by the key name: "Ctrl+Alt+Super+U".
std::string hotkeyDisplayText(std::uint64_t flags, std::int64_t keyCode);

// The combination with its press count: "Ctrl+Alt+Super+U × 3".
std::string emergencyHotkeyCombinationText(std::uint64_t flags, std::int64_t keyCode,
                                           std::int64_t pressCount);

// The one-line summary of the emergency hotkey in the interface language: the combination with its press
// count, and the time window in whole seconds (truncated: 2.9 s is 2).
std::string emergencyHotkeySummary(std::uint64_t flags, std::int64_t keyCode, std::int64_t pressCount,
                                   double timeWindow);

}  // namespace lumenvale
