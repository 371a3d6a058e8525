#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace lumenvale {

// The checkerboard that shows through the preview's transparent layers: squares `size` points wide in
// grey at 30 % and 50 %, the top-left one light. Whole squares fill the space, the last row and column cut
// off at its edges; a space smaller than one square still gets one.
struct CheckerboardPattern {
    qreal size = 10;

    // Rows and columns needed for `bounds`: one more than fit whole.
    int columns(const QRectF& bounds) const;
    int rows(const QRectF& bounds) const;
    // Paints into `bounds`, clipped to it, with `grey` as the squares' colour.
    void paint(QPainter& painter, const QRectF& bounds, const QColor& grey) const;
};

}  // namespace lumenvale
