/*
 * Geometry helpers for screen rectangles in y-up global coordinates. computeScreenSpanInfo places
 * each frame inside the bounding box of all frames. intersects counts only a positive-area
 * overlap. uncoveredAreas builds its disjoint result in three steps through the local subtract: it
 * cuts each area by the pieces already kept, then cuts everything by each covered rectangle, then
 * drops empty pieces.
 */
#include "Features/Lock/ScreenGeometry.h"

#include <algorithm>
#include <limits>

namespace lumenvale {

std::vector<ScreenSpanInfo> computeScreenSpanInfo(const std::vector<ScreenRect>& frames) {
    if (frames.empty()) {
        return {};
    }
    // Example: frames {0,0,1920,1080} and {1920,0,1280,1024} give a box from (0,0) to (3200,1080),
    // so the second gets relativeX 1920, relativeY 0 and a total of 3200 by 1080.
    double minX = std::numeric_limits<double>::max();
    double minY = std::numeric_limits<double>::max();
    // The negated max is used because numeric_limits<double>::min() is the smallest positive
    // double, not the most negative.
    double maxX = -std::numeric_limits<double>::max();
    double maxY = -std::numeric_limits<double>::max();
    for (const ScreenRect& frame : frames) {
        minX = std::min(minX, frame.minX());
        minY = std::min(minY, frame.minY());
        maxX = std::max(maxX, frame.maxX());
        maxY = std::max(maxY, frame.maxY());
    }
    std::vector<ScreenSpanInfo> result;
    result.reserve(frames.size());
    for (const ScreenRect& frame : frames) {
        result.push_back(
            ScreenSpanInfo{frame, frame.minX() - minX, frame.minY() - minY, maxX - minX, maxY - minY});
    }
    return result;
}

bool intersects(const ScreenRect& a, const ScreenRect& b) {
    // The comparisons are strict, so rectangles that only share an edge do not intersect, and a
    // zero-size rectangle never intersects anything.
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.minX() < b.maxX() &&
           b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

namespace {

// `area` less `hole`: up to four pieces, the full-width bands below and above the hole and the pieces left
// and right of it.
void subtract(const ScreenRect& area, const ScreenRect& hole, std::vector<ScreenRect>& out) {
    if (!intersects(area, hole)) {
        out.push_back(area);
        return;
    }
    // The left and right pieces cover only the rows that overlap the hole, so they never overlap
    // the full-width bands. Example: area {0,0,10,10} less hole {3,4,2,2} gives {0,0,10,4},
    // {0,6,10,4}, {0,4,3,2} and {5,4,5,2}.
    const double bottom = std::max(area.minY(), hole.minY());
    const double top = std::min(area.maxY(), hole.maxY());
    if (hole.minY() > area.minY()) {
        out.push_back({area.x, area.y, area.width, hole.minY() - area.minY()});
    }
    if (hole.maxY() < area.maxY()) {
        out.push_back({area.x, hole.maxY(), area.width, area.maxY() - hole.maxY()});
    }
    if (hole.minX() > area.minX()) {
        out.push_back({area.x, bottom, hole.minX() - area.minX(), top - bottom});
    }
    if (hole.maxX() < area.maxX()) {
        out.push_back({hole.maxX(), bottom, area.maxX() - hole.maxX(), top - bottom});
    }
}

}  // namespace

std::vector<ScreenRect> uncoveredAreas(const std::vector<ScreenRect>& areas,
                                       const std::vector<ScreenRect>& covered) {
    // Overlapping screens (mirrors) must not yield overlapping pieces: each area is first cut by the
    // areas before it.
    std::vector<ScreenRect> pieces;
    for (const ScreenRect& area : areas) {
        std::vector<ScreenRect> remaining{area};
        // The earlier pieces together cover exactly the earlier areas, so cutting by each piece
        // removes every overlap with them.
        for (const ScreenRect& earlier : pieces) {
            std::vector<ScreenRect> next;
            for (const ScreenRect& piece : remaining) {
                subtract(piece, earlier, next);
            }
            remaining = std::move(next);
        }
        pieces.insert(pieces.end(), remaining.begin(), remaining.end());
    }
    for (const ScreenRect& hole : covered) {
        std::vector<ScreenRect> next;
        for (const ScreenRect& piece : pieces) {
            subtract(piece, hole, next);
        }
        pieces = std::move(next);
    }
    // A zero-size area never intersects, so subtract passes it through unchanged; it is dropped
    // here.
    std::erase_if(pieces, [](const ScreenRect& r) { return !(r.width > 0 && r.height > 0); });
    return pieces;
}

}  // namespace lumenvale
