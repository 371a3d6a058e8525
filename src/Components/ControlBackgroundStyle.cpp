/*
 * Paints a settings card behind a vertical layout of rows. Its rectangle is one point shorter than
 * the widget. It draws, in order, a shadow (light appearance only), the fill and a border drawn
 * inside the edge.
 */
#include "Components/ControlBackgroundStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Components/SettingsStyle.h"
#include "Components/StyleTokens.h"

namespace lumenvale {

ControlBackgroundStyle::ControlBackgroundStyle(QWidget* parent) : QWidget(parent) {
    content_ = new QVBoxLayout(this);
    // One more point below for the shadow, so it is never cut off.
    content_->setContentsMargins(kPadding, kPadding, kPadding, kPadding + 1);
    content_->setSpacing(0);
}

void ControlBackgroundStyle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bottom point is left free so that the shadow, shifted down by one, still lands inside
    // the widget.
    const QRectF card = QRectF(rect()).adjusted(0, 0, 0, -1);
    if (!Color::isDark(palette())) {
        // A soft shadow one point down: two widening, fading outlines.
        for (int i = 1; i <= 2; ++i) {
            QPainterPath shadow;
            // Each ring grows by half a point and fades. For i=1 it is 0.5 wider on every side
            // with alpha 0.06, and for i=2 it is 1.0 wider with alpha 0.03. The radius grows in
            // step, so the corners stay concentric.
            shadow.addRoundedRect(card.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5),
                                  kRadius + i * 0.5, kRadius + i * 0.5);
            painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.06f / i));
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    painter.fillPath(shape, SettingsStyle::controlFill(palette()));
    QPainterPath border;
    // The border is inset by half the pen width, with the radius reduced to match, so the 1-point
    // stroke lies wholly over the fill.
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    painter.strokePath(border, QPen(SettingsStyle::controlBorder(palette()), 1));
}

}  // namespace lumenvale
