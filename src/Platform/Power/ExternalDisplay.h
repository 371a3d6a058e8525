#pragma once

#include <filesystem>

namespace lumenvale {

// Whether a display other than a built-in panel (eDP, LVDS, DSI) is connected, from the DRM connectors in
// sysfs ("card0-HDMI-A-1/status" reads "connected"). False when that cannot be read.
bool detectExternalDisplay(const std::filesystem::path& drmRoot = "/sys/class/drm");

}  // namespace lumenvale
