/*
 * Geometry for placing a background picture: which part of an image to show for aspect fill, which
 * part to show for a picture spread over several screens, and where to draw an image fitted whole
 * into an area. Results are in image pixels or in the area's coordinates. Degenerate sizes fall
 * back to the whole image or the whole area.
 */
#include "Features/Lock/BackgroundPainting.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace lumenvale {

QRectF aspectFillSlice(QSize image, QSizeF view) {
    QRectF whole(QPointF(0, 0), QSizeF(image));
    if (image.isEmpty() || view.isEmpty()) {
        return whole;
    }
    const double imageRatio = static_cast<double>(image.width()) / image.height();
    const double viewRatio = view.width() / view.height();
    // The image is wider than the view, so its full height and the middle of its width are kept. A
    // 1920×1080 image in a square view gives (420, 0, 1080, 1080).
    if (imageRatio > viewRatio) {
        const double width = image.height() * viewRatio;
        return {(image.width() - width) / 2, 0, width, static_cast<double>(image.height())};
    }
    const double height = image.width() / viewRatio;
    return {0, (image.height() - height) / 2, static_cast<double>(image.width()), height};
}

QRectF spanSlice(QSize image, const ScreenSpanInfo& span, QSizeF view) {
    if (span.totalWidth <= 0 || span.totalHeight <= 0) {
        return QRectF(QPointF(0, 0), QSizeF(image));
    }
    const double scaleX = image.width() / span.totalWidth;
    const double scaleY = image.height() / span.totalHeight;
    // Flips y: in a box 1440 high, a view 1080 high at relativeY 0 starts 360 below the box's top.
    const double top = span.totalHeight - span.relativeY - view.height();
    return {span.relativeX * scaleX, top * scaleY, view.width() * scaleX, view.height() * scaleY};
}

QRectF proportionalFit(QSize image, const QRectF& area) {
    if (image.isEmpty() || area.isEmpty()) {
        return area;
    }
    // The smaller scale fits both sides: a 400×200 image in a 300×300 area scales by 0.75 to
    // 300×150, placed 75 down.
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF fitted(image.width() * scale, image.height() * scale);
    return {area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
            fitted.width(), fitted.height()};
}

}  // namespace lumenvale
