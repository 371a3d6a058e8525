#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Models/CodableColor.h"
#include "Models/EmergencyHotkeyConfig.h"
#include "Models/LockDuration.h"
#include "Models/SleepPreventionCondition.h"
#include "Models/SleepPreventionDuration.h"
#include "Models/UnlockMethod.h"
#include "Models/VideoDisplayMode.h"
#include "Models/VideoLoopType.h"

namespace lumenvale {

class UserDefaults;

// The persisted settings, stored as one JSON object under "Stillgate.Settings" in the user defaults.
struct SettingsState {
    // What a stored record may hold; a value outside falls back to the field's default when decoded, with a
    // WARNING. The emergency key code must also be one a key position produces, and its modifier flags only
    // bits that key events carry.
    static constexpr std::int64_t kMaxAutoDimMinutes = 24 * 60;
    static constexpr std::int64_t kMinEmergencyPressCount = 3;  // fewer is raised to 3
    static constexpr std::int64_t kMaxEmergencyPressCount = 10;
    static constexpr double kMinEmergencyTimeWindow = 0.5;  // seconds
    static constexpr double kMaxEmergencyTimeWindow = 60.0;

    // Read from the system at start-up; never stored.
    bool launchAtLogin = false;
    UnlockMethod unlockMethod = UnlockMethod::pin;
    bool showTimer = true;
    bool showClock = false;
    double overlayOpacity = 0.9;
    CodableColor overlayColor;
    bool videoEnabled = false;
    std::optional<std::string> backgroundVideoPath;
    VideoDisplayMode videoDisplayMode = VideoDisplayMode::eachMonitorFullscreen;
    VideoLoopType videoLoopType = VideoLoopType::normal;
    double videoOpacity = 1.0;
    bool showLockHintText = true;
    std::string customLockHintText;
    LockDuration lockDuration = LockDuration::never;
    bool sleepPreventionEnabled = true;
    SleepPreventionCondition sleepPreventionCondition = SleepPreventionCondition::whileScreenLocked;
    SleepPreventionDuration sleepPreventionDuration = SleepPreventionDuration::indefinitely;
    bool autoDimEnabled = false;
    std::int64_t autoDimMinutes = 5;
    // Kept and written back unchanged; nothing else reads or sets them.
    std::optional<std::int64_t> autoLockMinutes;
    std::optional<std::int64_t> autoUnlockMinutes;
    bool allowColorOpacityControl = true;
    bool allowVideoOpacityControl = true;
    bool emergencyHotkeyEnabled = true;
    std::int64_t emergencyHotkeyKeyCode = 32;
    std::uint64_t emergencyHotkeyModifierFlags = 0x1C0000;
    std::int64_t emergencyHotkeyPressCount = 3;
    double emergencyHotkeyTimeWindow = 3.0;

    bool operator==(const SettingsState&) const = default;

    // Each key is read on its own: a missing, mistyped, unknown or out-of-range value gets that field's
    // default and leaves the others alone. None when `json` is not an object.
    static std::optional<SettingsState> decode(const nlohmann::json& json);
    // The stored form: launchAtLogin is left out, and so are the optionals while unset.
    nlohmann::json encode() const;

    // The record stored in the current dependencies' user defaults, or the default record. A stored video
    // path whose file is gone is cleared (the video switched off) and saved at once.
    static SettingsState load();
    static SettingsState load(UserDefaults& defaults);
    void save() const;
    void save(UserDefaults& defaults) const;

    // The hint text of the lock screen: the user's text, or the default text when it is empty.
    std::string effectiveLockHintText() const;
    EmergencyHotkeyConfig emergencyHotkeyConfig() const;
};

}  // namespace lumenvale
