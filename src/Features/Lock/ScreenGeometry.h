#pragma once

#include <vector>

#include "Features/Lock/ScreenSpanInfo.h"

namespace lumenvale {

// Each frame's place in the bounding box of all of them, in the order given; empty for no frame. The
// frames are in global coordinates with y growing upwards, and so are the results.
std::vector<ScreenSpanInfo> computeScreenSpanInfo(const std::vector<ScreenRect>& frames);

bool intersects(const ScreenRect& a, const ScreenRect& b);

// The parts of `areas` that none of `covered` covers, as disjoint rectangles.
std::vector<ScreenRect> uncoveredAreas(const std::vector<ScreenRect>& areas,
                                       const std::vector<ScreenRect>& covered);

}  // namespace lumenvale
