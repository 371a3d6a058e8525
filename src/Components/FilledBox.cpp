/*
 * Paints a rounded rectangle whose colours come from callbacks evaluated against the widget's
 * palette at each paint, then an optional dashed outline inside its edge. The setters store new
 * callbacks and settings and schedule a repaint.
 */
#include "Components/FilledBox.h"

#include <QPainter>
#include <QPainterPath>

namespace lumenvale {

FilledBox::FilledBox(ColorFunction fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius) {}

void FilledBox::setFill(ColorFunction fill) {
    fill_ = fill;
    update();
}

void FilledBox::setDashedOutline(ColorFunction color, qreal opacity, qreal width, qreal dash) {
    outline_ = color;
    outlineOpacity_ = opacity;
    outlineWidth_ = width;
    dash_ = dash;
    update();
}

void FilledBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    // With no fill callback, no fill is drawn.
    if (fill_) {
        painter.fillPath(shape, fill_(palette()));
    }
    if (outline_) {
        QColor color = outline_(palette());
        // The outline opacity scales the colour's own alpha: a colour at alpha 0.5 with opacity
        // 0.4 draws at 0.2.
        color.setAlphaF(color.alphaF() * static_cast<float>(outlineOpacity_));
        QPen pen(color, outlineWidth_);
        // Qt dash patterns count in pen widths, so dividing by the width gives dashes dash_ points
        // long: with width 2 and dash 5 the pattern is {2.5, 2.5}.
        pen.setDashPattern({dash_ / outlineWidth_, dash_ / outlineWidth_});
        // The inset is half the pen width, with the radius reduced to match, so the stroke stays
        // within the widget.
        const qreal inset = outlineWidth_ / 2;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_ - inset,
                               radius_ - inset);
        painter.strokePath(outline, pen);
    }
}

}  // namespace lumenvale
