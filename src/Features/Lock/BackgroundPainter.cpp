/*
 * Turns a background source's current picture into pixels. paint picks the route: a GIF image is
 * drawn with the painter, and a video frame goes through paintInPlace or paintThroughImage.
 * paintInPlace converts straight into the target QImage's bits when the paint is opaque and maps
 * pixels one to one. paintThroughImage converts into the reusable image_ and lets the painter
 * scale and blend it. Both routes use convert, which handles rectangles that FrameConverter does
 * not write exactly by going through buffer_; image_ and buffer_ keep their storage between
 * paints.
 */
#include "Features/Lock/BackgroundPainter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstring>

#include "Features/Lock/BackgroundSource.h"

namespace lumenvale {

void BackgroundPainter::paint(QPainter& painter, const BackgroundSource& source, const QRectF& to,
                              const QRectF& from, double opacity) {
    // Nothing visible to draw, or nothing to draw from.
    if (opacity <= 0.0 || to.isEmpty() || from.isEmpty()) {
        return;
    }
    if (const VideoFramePtr frame = source.currentFrame()) {
        // When the in-place attempt declines or fails, the frame is drawn through the image route
        // instead.
        if (opacity >= 1.0 && paintInPlace(painter, *frame, to, from)) {
            return;
        }
        paintThroughImage(painter, *frame, to, from, opacity);
        return;
    }
    const QImage image = source.currentImage();
    if (image.isNull()) {
        return;
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.drawImage(to, image, from);
    painter.restore();
}

bool BackgroundPainter::convert(const VideoFrame& frame, const QRect& part, std::uint8_t* destination,
                                int stride) {
    if (FrameConverter::writesExactly(part.x(), part.y(), part.width(), part.height())) {
        return converter_.convert(frame, part.x(), part.y(), part.width(), part.height(), destination,
                                  stride);
    }
    // From the even corner at or before the part, into a buffer with room for what the converter writes
    // beyond, then the part alone copied out.
    const int left = part.x() & ~1;
    // For a part at (5, 3) of 10×4, the corner is (4, 2) and 11×5 is converted into rows 32 pixels
    // wide (16 rounded up, plus 16) over 7 rows. Row 0 of the part is then copied from buffer row
    // 1, column 1.
    const int top = part.y() & ~1;
    const int width = part.right() + 1 - left;
    const int height = part.bottom() + 1 - top;
    const int bufferWidth = (width + 15) / 16 * 16 + 16;
    buffer_.resize(static_cast<std::size_t>(bufferWidth) * static_cast<std::size_t>(height + 2));
    auto* buffer = reinterpret_cast<std::uint8_t*>(buffer_.data());
    if (!converter_.convert(frame, left, top, width, height, buffer, bufferWidth * 4)) {
        return false;
    }
    for (int row = 0; row < part.height(); ++row) {
        const std::uint8_t* from =
            buffer +
            (static_cast<std::ptrdiff_t>(row + part.y() - top) * bufferWidth + (part.x() - left)) * 4;
        std::memcpy(destination + static_cast<std::ptrdiff_t>(row) * stride, from,
                    static_cast<std::size_t>(part.width()) * 4);
    }
    return true;
}

bool BackgroundPainter::paintInPlace(QPainter& painter, const VideoFrame& frame, const QRectF& to,
                                     const QRectF& from) {
    QPaintEngine* engine = painter.paintEngine();
    // Direct writes bypass the painter, so only a raster paint with no clip, full opacity and
    // SourceOver composition qualifies, since a direct write would ignore each of these.
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() ||
        painter.opacity() < 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) {
        return false;
    }
    auto* window = static_cast<QImage*>(device);
    // The converter's 4-byte pixels suit these two formats. A shared image is refused because
    // bits() would detach it, and the pixels would land in a copy.
    if ((window->format() != QImage::Format_RGB32 &&
         window->format() != QImage::Format_ARGB32_Premultiplied) ||
        !window->isDetached()) {
        return false;
    }
    const QTransform transform = painter.deviceTransform();
    // Only translation and scaling are accepted; rotation or shear cannot map onto whole pixel
    // rows.
    if (transform.type() > QTransform::TxScale) {
        return false;
    }
    // One picture pixel to one window pixel, on whole pixels.
    const QRectF deviceTo = transform.mapRect(to);
    const QRect target = deviceTo.toRect();
    const QRect source = from.toRect();
    const QRect picture(0, 0, frame.size().width, frame.size().height);
    // Any fraction, change of size or area outside the frame needs resampling or clipping, so the
    // painter route takes it.
    if (QRectF(target) != deviceTo || QRectF(source) != from || target.size() != source.size() ||
        !picture.contains(source)) {
        return false;
    }
    // Only where this paint may draw: the region being repainted.
    QRegion allowed = engine->systemClip();
    if (allowed.isEmpty()) {
        allowed = QRegion(window->rect());
    }
    // Clipped to the target and to the window, so no write lands outside the image or outside the
    // area being repainted.
    allowed &= QRegion(target & window->rect());

    std::uint8_t* bits = window->bits();
    const int stride = static_cast<int>(window->bytesPerLine());
    // Adding shift turns window coordinates into frame coordinates.
    const QPoint shift = source.topLeft() - target.topLeft();
    for (const QRect& part : allowed) {
        // The largest part the converter writes exactly, then the columns and the row it leaves.
        QRect inFrame = part.translated(shift);
        std::vector<QRect> pieces;
        // A part at (100, 50) of 37×5 in the frame gives a 32×4 block, a 5-wide strip of full
        // height on its right, and a 32×1 row below. A part with an odd corner goes whole through
        // the buffer in convert.
        if (inFrame.x() % 2 == 0 && inFrame.y() % 2 == 0) {
            const int exactWidth = inFrame.width() / 16 * 16;
            const int exactHeight = inFrame.height() / 2 * 2;
            if (exactWidth > 0 && exactHeight > 0) {
                pieces.emplace_back(inFrame.x(), inFrame.y(), exactWidth, exactHeight);
                if (exactWidth < inFrame.width()) {
                    pieces.emplace_back(inFrame.x() + exactWidth, inFrame.y(), inFrame.width() - exactWidth,
                                        inFrame.height());
                }
                if (exactHeight < inFrame.height()) {
                    pieces.emplace_back(inFrame.x(), inFrame.y() + exactHeight, exactWidth,
                                        inFrame.height() - exactHeight);
                }
            }
        }
        if (pieces.empty()) {
            pieces.push_back(inFrame);
        }
        for (const QRect& piece : pieces) {
            const QPoint at = piece.topLeft() - shift;
            // Each piece's top-left, moved back into window coordinates, gives its byte offset at
            // 4 bytes per pixel.
            if (!convert(frame, piece, bits + static_cast<std::ptrdiff_t>(at.y()) * stride + at.x() * 4,
                         stride)) {
                // A failed conversion makes paint draw the whole area again through an image.
                return false;
            }
        }
    }
    return true;
}

void BackgroundPainter::paintThroughImage(QPainter& painter, const VideoFrame& frame, const QRectF& to,
                                          const QRectF& from, double opacity) {
    const QRect picture(0, 0, frame.size().width, frame.size().height);
    // The part is aligned outward to whole pixels and clipped to the frame: from (10.5, 0) of
    // 100×50 gives the part (10, 0) of 101×50.
    const QRect part = from.toAlignedRect() & picture;
    if (part.isEmpty()) {
        return;
    }
    // The image is reallocated only when the part's size changes, so steady playback reuses one
    // image.
    if (image_.size() != part.size()) {
        image_ = QImage(part.size(), QImage::Format_RGB32);
    }
    if (!convert(frame, part, image_.bits(), static_cast<int>(image_.bytesPerLine()))) {
        return;
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // from is moved into image_'s coordinates, here (0.5, 0), which keeps the sub-pixel offset for
    // the smooth transform.
    painter.drawImage(to, image_, from.translated(-part.topLeft()));
    painter.restore();
}

}  // namespace lumenvale
