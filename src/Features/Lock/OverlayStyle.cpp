/*
 * Paints the lock screen's translucent dark material and a soft shadow meant to sit beneath it.
 * Both functions save and restore the painter, so the caller's pen, brush and hints are left as
 * they were.
 */
#include "Features/Lock/OverlayStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace lumenvale {

QColor overlayMaterialColor() {
    return QColor(28, 28, 30, 160);
}

void paintSoftShadow(QPainter& painter, const QRectF& shape, double cornerRadius, int blur, double offsetY,
                     double alpha) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF base = shape.translated(0, offsetY);
    // Rings that grow and fade: a cheap stand-in for a gaussian blur.
    for (int i = blur; i >= 1; --i) {
        // Rings are drawn from the widest to the narrowest, so the inner rings stack over the
        // outer ones and the shadow darkens toward the shape. With blur 10 and alpha 0.5, the
        // outer ring (t = 1) gets alpha 0 and the inner one (t = 0.1) gets 0.5 * 0.81 * 0.25 =
        // 0.101.
        const double t = static_cast<double>(i) / blur;
        QColor color(0, 0, 0);
        color.setAlphaF(static_cast<float>(alpha * (1 - t) * (1 - t) * 2.5 / blur));
        painter.setBrush(color);
        // Each step grows the ring and its corner radius by 0.6 pixels.
        const QRectF ring = base.adjusted(-i * 0.6, -i * 0.6, i * 0.6, i * 0.6);
        painter.drawRoundedRect(ring, cornerRadius + i * 0.6, cornerRadius + i * 0.6);
    }
    painter.restore();
}

void paintMaterial(QPainter& painter, const QRectF& shape, double cornerRadius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.fillPath(path, overlayMaterialColor());
    QColor rim(Qt::white);
    // The rim is a one-pixel line of 8% white along the filled path.
    rim.setAlphaF(0.08F);
    painter.setPen(QPen(rim, 1));
    painter.drawPath(path);
    painter.restore();
}

}  // namespace lumenvale
