#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <filesystem>

#include "Features/Lock/ScreenSpanInfo.h"
#include "Services/BackgroundFileCheck.h"

namespace lumenvale {

// The part of an image that an aspect fill into `view` shows: all of one side, the middle of the other.
QRectF aspectFillSlice(QSize image, QSizeF view);

// The part of an image that covers the bounding box of all screens which falls on this view's screen.
// The span's offsets are measured from the box's bottom edge (y up); images run from the top.
QRectF spanSlice(QSize image, const ScreenSpanInfo& span, QSizeF view);

// The largest rectangle with the image's proportions that fits in `area`, centred in it.
QRectF proportionalFit(QSize image, const QRectF& area);

}  // namespace lumenvale
