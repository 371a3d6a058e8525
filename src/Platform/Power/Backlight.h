#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Runtime/Result.h"

namespace lumenvale {

// One device of the kernel's backlight class, read from sysfs.
struct BacklightDevice {
    std::string name;
    std::uint32_t brightness = 0;
    std::uint32_t maxBrightness = 0;

    // brightness / maxBrightness, as read (not clamped).
    float level() const;
    // The raw value for a level from 0 to 1, rounded to the nearest step.
    std::uint32_t rawValue(float level) const;
};

// The backlight class folder: $LUMENVALE_BACKLIGHT_ROOT when set (tests), else /sys/class/backlight.
std::filesystem::path backlightRoot();

// Picks the device a desktop would: "firmware" before "platform" before "raw" (by the `type` file), then
// by name. Fails with a negative errno value: -ENOENT when there is no usable device, or the error of
// reading the chosen one.
Result<BacklightDevice, int> readBacklight(const std::filesystem::path& root = backlightRoot());

// The shortest decimal text that reads back as the same float (one half as "0.5").
std::string shortestDecimal(float value);

// Clamped to 0 through 1; a value that is not a number becomes 1.
float clampBrightness(float value);

}  // namespace lumenvale
