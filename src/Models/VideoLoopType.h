/*
 * Declares the two loop types, their raw strings, and their localized name and description
 * functions.
 */
#pragma once

#include <string>

#include "Models/RawValueEnum.h"

namespace lumenvale {

enum class VideoLoopType { normal, bounce };

template <>
struct RawValues<VideoLoopType> {
    // The array size, two, must match the number of rows.
    static constexpr std::array<std::pair<VideoLoopType, std::string_view>, 2> table{{
        {VideoLoopType::normal, "normal"},
        {VideoLoopType::bounce, "bounce"},
    }};
};

std::string displayName(VideoLoopType type);
std::string displayDescription(VideoLoopType type);

}  // namespace lumenvale
