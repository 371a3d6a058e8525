#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace lumenvale {

// The lock screen's translucent dark material: the fill of its capsules and panels.
QColor overlayMaterialColor();

// A soft shadow under a rounded rectangle, `blur` pixels wide, moved down by `offsetY`. Painted by the
// widget itself (graphics effects do not nest), which leaves `blur` pixels of room around the shape.
void paintSoftShadow(QPainter& painter, const QRectF& shape, double cornerRadius, int blur, double offsetY,
                     double alpha);

// The material shape itself: the fill and a faint light rim.
void paintMaterial(QPainter& painter, const QRectF& shape, double cornerRadius);

}  // namespace lumenvale
