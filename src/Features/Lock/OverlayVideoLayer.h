#pragma once

#include <optional>
#include <string>

#include "Features/Lock/ScreenSpanInfo.h"
#include "Models/VideoLoopType.h"

class QWidget;

namespace lumenvale {

// The moving background under an overlay's colour, for the file at `path` (a video or a GIF), looping
// normally or back and forth, spread across all screens when `span` is given. The overlay view sizes it
// to the whole window and sets its opacity.
QWidget* makeOverlayVideoLayer(const std::string& path, VideoLoopType loopType,
                               std::optional<ScreenSpanInfo> span, QWidget* parent);

}  // namespace lumenvale
