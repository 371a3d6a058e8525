#include "Models/HotkeyDisplay.h"

#include <array>
#include <cmath>
#include <string_view>

#include "Services/LocalizationManager.h"

namespace lumenvale {

std::string hotkeyModifierSymbols(std::uint64_t flags) {
    std::string symbols;
    if (flags & hotkeyControlFlag) {
        symbols += "Ctrl+";
    }
    if (flags & hotkeyOptionFlag) {
        symbols += "Alt+";
    }
    if (flags & hotkeyCommandFlag) {
        symbols += "Super+";
    }
    if (flags & hotkeyShiftFlag) {
        symbols += "Shift+";
    }
    return symbols;
}

std::string hotkeyKeyName(std::int64_t keyCode) {
    // The US layout's key codes 0…47; 10 and 36 have no one-character name.
    static constexpr std::array<std::string_view, 48> names{
        "A", "S", "D", "F", "H", "G", "Z", "X", "C", "V", "",   "B", "Q", "W", "E", "R",
        "Y", "T", "1", "2", "3", "4", "6", "5", "=", "9", "7",  "-", "8", "0", "]", "O",
        "U", "[", "I", "P", "",  "L", "J", "'", "K", ";", "\\", ",", "/", "N", "M", "."};
    if (keyCode >= 0 && keyCode < static_cast<std::int64_t>(names.size()) && !names[keyCode].empty()) {
        return std::string(names[keyCode]);
    }
    return "Key" + std::to_string(keyCode);
}

std::string hotkeyDisplayText(std::uint64_t flags, std::int64_t keyCode) {
    return hotkeyModifierSymbols(flags) + hotkeyKeyName(keyCode);
}

std::string emergencyHotkeyCombinationText(std::uint64_t flags, std::int64_t keyCode,
                                           std::int64_t pressCount) {
    return hotkeyDisplayText(flags, keyCode) + " × " + std::to_string(pressCount);
}

std::string emergencyHotkeySummary(std::uint64_t flags, std::int64_t keyCode, std::int64_t pressCount,
                                   double timeWindow) {
    const auto seconds = static_cast<std::int64_t>(std::trunc(timeWindow));
    return localizedFormat("settings.emergencyHotkey.summary",
                           emergencyHotkeyCombinationText(flags, keyCode, pressCount), seconds);
}

}  // namespace lumenvale
