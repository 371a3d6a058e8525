/*
 * Gives each video display mode a short label and a longer description, both looked up in the
 * interface language from keys that pair by name, with "Desc" added for the description; a value
 * outside the three cases yields an empty string.
 */
#include "Models/VideoDisplayMode.h"

#include "Services/LocalizationManager.h"

namespace lumenvale {

std::string displayName(VideoDisplayMode mode) {
    switch (mode) {
        case VideoDisplayMode::eachMonitorFullscreen:
            return localized("settings.videoSettings.eachMonitor");
        case VideoDisplayMode::spanAcrossMonitors:
            return localized("settings.videoSettings.spanMonitors");
        case VideoDisplayMode::primaryOnly:
            return localized("settings.videoSettings.primaryOnly");
    }
    return {};
}

std::string displayDescription(VideoDisplayMode mode) {
    switch (mode) {
        case VideoDisplayMode::eachMonitorFullscreen:
            return localized("settings.videoSettings.eachMonitorDesc");
        case VideoDisplayMode::spanAcrossMonitors:
            return localized("settings.videoSettings.spanMonitorsDesc");
        case VideoDisplayMode::primaryOnly:
            return localized("settings.videoSettings.primaryOnlyDesc");
    }
    // A value outside the cases gets an empty description rather than a lookup.
    return {};
}

}  // namespace lumenvale
