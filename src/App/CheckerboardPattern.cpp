/*
 * Paints a two-tone checkerboard into a rectangle: row and column counts come from the bounds and
 * the square size, and squares laid from the top-left corner alternate two alpha levels of one
 * colour.
 */
#include "App/CheckerboardPattern.h"

#include <QPainter>

namespace lumenvale {

int CheckerboardPattern::columns(const QRectF& bounds) const {
    // Width 25 with size 10 gives 2 whole squares plus 1, so 3 columns, and the clip trims the
    // third.
    return static_cast<int>(bounds.width() / size) + 1;
}

int CheckerboardPattern::rows(const QRectF& bounds) const {
    return static_cast<int>(bounds.height() / size) + 1;
}

void CheckerboardPattern::paint(QPainter& painter, const QRectF& bounds, const QColor& grey) const {
    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor light = grey;
    light.setAlphaF(0.3f);
    QColor dark = grey;
    dark.setAlphaF(0.5f);
    const int rowCount = rows(bounds);
    const int columnCount = columns(bounds);
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            painter.setBrush((r + c) % 2 == 0 ? light : dark);
            painter.drawRect(QRectF(bounds.left() + c * size, bounds.top() + r * size, size, size));
        }
    }
    painter.restore();
}

}  // namespace lumenvale
