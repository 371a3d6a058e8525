/*
 * Declares the three display modes, pairs each with its raw string in the RawValues table, and
 * declares the localized name and description functions.
 */
#pragma once

#include <string>

#include "Models/RawValueEnum.h"

namespace lumenvale {

enum class VideoDisplayMode { eachMonitorFullscreen, spanAcrossMonitors, primaryOnly };

template <>
struct RawValues<VideoDisplayMode> {
    // Raw strings are shorter than the case names (spanAcrossMonitors is spanAcross), and the
    // array size must equal the row count.
    static constexpr std::array<std::pair<VideoDisplayMode, std::string_view>, 3> table{{
        {VideoDisplayMode::eachMonitorFullscreen, "eachMonitor"},
        {VideoDisplayMode::spanAcrossMonitors, "spanAcross"},
        {VideoDisplayMode::primaryOnly, "primaryOnly"},
    }};
};

std::string displayName(VideoDisplayMode mode);
std::string displayDescription(VideoDisplayMode mode);

}  // namespace lumenvale
