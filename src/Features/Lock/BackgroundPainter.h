#pragma once

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <vector>

#include "Services/VideoPlayback/FrameConverter.h"

class QPainter;

namespace lumenvale {

class BackgroundSource;

// Paints a part of a background's picture. A video frame is turned into RGB as it is painted: straight
// into the window's pixels when it is painted opaque, one pixel per pixel, into a plain raster window
// (the common case, where a copy would cost as much again); through an image of its own otherwise. One
// per view, on the main thread.
class BackgroundPainter {
public:
    // Paints the part `from` (in the picture's pixels) of the source's picture into `to` (in the painter's
    // coordinates).
    void paint(QPainter& painter, const BackgroundSource& source, const QRectF& to, const QRectF& from,
               double opacity);

private:
    bool paintInPlace(QPainter& painter, const VideoFrame& frame, const QRectF& to, const QRectF& from);
    void paintThroughImage(QPainter& painter, const VideoFrame& frame, const QRectF& to, const QRectF& from,
                           double opacity);
    // Converts any rectangle of the frame, through a buffer where the converter cannot write exactly.
    bool convert(const VideoFrame& frame, const QRect& part, std::uint8_t* destination, int stride);

    FrameConverter converter_;
    std::vector<std::uint32_t> buffer_;
    QImage image_;
};

}  // namespace lumenvale
