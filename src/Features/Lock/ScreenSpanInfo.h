#pragma once

namespace lumenvale {

// A rectangle in global screen coordinates, y growing upwards from the bottom of the primary screen.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }

    bool operator==(const ScreenRect&) const = default;
};

// One screen's place in the bounding box of all screens, for spanning one video across them.
// relativeX/relativeY are measured from the box's bottom-left corner (y up); views that draw with y down
// flip them against totalHeight.
struct ScreenSpanInfo {
    ScreenRect screenFrame;
    double relativeX = 0;
    double relativeY = 0;
    double totalWidth = 0;
    double totalHeight = 0;

    bool operator==(const ScreenSpanInfo&) const = default;
};

}  // namespace lumenvale
