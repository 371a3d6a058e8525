#pragma once

#include <cstdint>

namespace lumenvale {

// The emergency hotkey as the event tap checks it; key code and flags are stored in the platform-neutral
// codes of the settings record (a fixed table maps X11 key positions to them).
struct EmergencyHotkeyConfig {
    bool enabled = true;
    std::int64_t keyCode = 32;
    std::uint64_t modifierFlags = 0x1C0000;
    std::int64_t pressCount = 3;
    double timeWindow = 3.0;

    bool operator==(const EmergencyHotkeyConfig&) const = default;
};

}  // namespace lumenvale
