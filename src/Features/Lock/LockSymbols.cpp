/*
 * Draws each lock-screen pictogram with QPainter in a unit square that is mapped onto the caller's
 * box, so every coordinate below is a fraction of the box's width or height. paintLockSymbol saves
 * the painter, maps the square onto the box, strokes or fills the chosen symbol, and restores the
 * painter, so the caller's painter state is unchanged afterwards. LockSymbolView keeps a symbol
 * and a colour in a fixed square widget and paints them through the same function whenever
 * setSymbol changes them.
 */
#include "Features/Lock/LockSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace lumenvale {
namespace {

// Paths are drawn in a unit square and scaled to the box.
QPainterPath lockBody() {
    QPainterPath path;
    // The body spans x 0.18 to 0.82 and y 0.44 to 0.96, the lower half of the square, with corners
    // rounded by 0.1 of the box.
    path.addRoundedRect(QRectF(0.18, 0.44, 0.64, 0.52), 0.1, 0.1);
    return path;
}

// The open shackle moves right by 0.18 and its left leg stops at y 0.3, leaving a gap above the
// body's top at 0.44. Closed, both legs run down to 0.46, just inside the body.
QPainterPath shackle(bool open) {
    QPainterPath path;
    const double left = open ? 0.5 : 0.32;
    const double right = left + 0.36;
    path.moveTo(left, open ? 0.3 : 0.46);
    path.lineTo(left, 0.26);
    // The arc's rectangle is centred at y 0.25 (0.06 + 0.38 / 2), just above the leg tops at 0.26.
    // Starting at 180 degrees and sweeping -180 draws the top half clockwise from the left leg to
    // the right one.
    path.arcTo(QRectF(left, 0.06, right - left, 0.38), 180, -180);
    path.lineTo(right, 0.46);
    return path;
}

QPainterPath circle(double cx, double cy, double r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

}  // namespace

void paintLockSymbol(QPainter& painter, LockSymbol symbol, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translating before scaling maps a unit point (x, y) to box.topLeft() + (x * width, y *
    // height). In the other order the offset would be scaled as well.
    painter.translate(box.topLeft());
    painter.scale(box.width(), box.height());
    // The pen width is scaled with the rest, so strokes are 9% of the box: 1.8 pixels in a
    // 20-pixel box.
    QPen stroke(color, 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // With no brush, drawPath and drawEllipse only outline; the solid parts are filled explicitly
    // with fillPath.
    painter.setBrush(Qt::NoBrush);
    switch (symbol) {
        case LockSymbol::lockFill:
        case LockSymbol::lockOpen:
            painter.setPen(stroke);
            painter.drawPath(shackle(symbol == LockSymbol::lockOpen));
            painter.fillPath(lockBody(), color);
            break;
        case LockSymbol::clock:
        case LockSymbol::timer: {
            painter.setPen(stroke);
            // The timer's dial is smaller and lower than the clock's (centre 0.56, radius 0.38,
            // top at 0.18), which leaves room for the crown drawn at y 0.05 to 0.16.
            const double cy = symbol == LockSymbol::timer ? 0.56 : 0.5;
            const double r = symbol == LockSymbol::timer ? 0.38 : 0.42;
            painter.drawEllipse(QPointF(0.5, cy), r, r);
            if (symbol == LockSymbol::clock) {
                painter.drawLine(QPointF(0.5, 0.5), QPointF(0.5, 0.24));
                painter.drawLine(QPointF(0.5, 0.5), QPointF(0.68, 0.6));
            } else {
                painter.drawLine(QPointF(0.5, 0.56), QPointF(0.66, 0.4));
                painter.drawLine(QPointF(0.4, 0.05), QPointF(0.6, 0.05));
                painter.drawLine(QPointF(0.5, 0.05), QPointF(0.5, 0.16));
            }
            break;
        }
        case LockSymbol::sliders: {
            painter.setPen(stroke);
            // One knob position per track; the tracks lie at y 0.2, 0.5 and 0.8.
            const double knobs[] = {0.3, 0.68, 0.45};
            for (int i = 0; i < 3; ++i) {
                const double y = 0.2 + 0.3 * i;
                painter.drawLine(QPointF(0.06, y), QPointF(0.94, y));
                painter.fillPath(circle(knobs[i], y, 0.11), color);
            }
            break;
        }
        case LockSymbol::palette: {
            QPainterPath path;
            // Under the odd-even rule a point inside both the palette ellipse and a paint circle
            // is covered twice, so each circle becomes a hole.
            path.setFillRule(Qt::OddEvenFill);
            path.addEllipse(QRectF(0.05, 0.1, 0.9, 0.8));
            path.addPath(circle(0.32, 0.36, 0.08));
            path.addPath(circle(0.55, 0.26, 0.08));
            path.addPath(circle(0.74, 0.42, 0.08));
            path.addPath(circle(0.5, 0.7, 0.1));
            painter.fillPath(path, color);
            break;
        }
        case LockSymbol::film: {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            path.addRoundedRect(QRectF(0.1, 0.04, 0.8, 0.92), 0.08, 0.08);
            // The same rule cuts four pairs of sprocket holes at y 0.12, 0.33, 0.54 and 0.75, each
            // 0.12 high, so the last ends at 0.87, inside the strip's bottom at 0.96.
            for (int i = 0; i < 4; ++i) {
                const double y = 0.12 + 0.21 * i;
                path.addRect(QRectF(0.16, y, 0.1, 0.12));
                path.addRect(QRectF(0.74, y, 0.1, 0.12));
            }
            painter.fillPath(path, color);
            break;
        }
        case LockSymbol::fingerprint: {
            // Ridges round the core, each broken where a real print's ridges end, on alternating sides.
            painter.setPen(QPen(color, 0.055, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF core(0.5, 0.5);
            struct Ridge {
                double radius;
                double start;  // degrees, counter-clockwise from three o'clock: 90 is the top
                double span;
            };
            const Ridge ridges[] = {
                {0.43, -5, 190},  {0.34, -35, 195}, {0.34, 172, 38},
                {0.25, -70, 280}, {0.16, -30, 250}, {0.07, 0, 200},
            };
            for (const Ridge& ridge : ridges) {
                // Each ridge's ellipse is 1.08 times as tall as it is wide. For radius 0.43 it
                // reaches from y 0.0356 to 0.9644.
                const QRectF arc(core.x() - ridge.radius, core.y() - ridge.radius * 1.08, 2 * ridge.radius,
                                 2 * ridge.radius * 1.08);
                // drawArc takes angles in sixteenths of a degree, so a 190-degree span is passed
                // as 3040.
                painter.drawArc(arc, qRound(ridge.start * 16), qRound(ridge.span * 16));
            }
            break;
        }
        case LockSymbol::faceID: {
            painter.setPen(stroke);
            // a and b are the near and far edges, and c is where each corner bracket ends. Using 1
            // - c on the far sides makes the four brackets mirror each other.
            const double a = 0.06, b = 0.94, c = 0.26;
            painter.drawPolyline(QPolygonF({QPointF(a, c), QPointF(a, a), QPointF(c, a)}));
            painter.drawPolyline(QPolygonF({QPointF(1 - c, a), QPointF(b, a), QPointF(b, c)}));
            painter.drawPolyline(QPolygonF({QPointF(b, 1 - c), QPointF(b, b), QPointF(1 - c, b)}));
            painter.drawPolyline(QPolygonF({QPointF(c, b), QPointF(a, b), QPointF(a, 1 - c)}));
            painter.drawLine(QPointF(0.34, 0.36), QPointF(0.34, 0.44));
            painter.drawLine(QPointF(0.66, 0.36), QPointF(0.66, 0.44));
            painter.drawPolyline(QPolygonF({QPointF(0.5, 0.36), QPointF(0.5, 0.58), QPointF(0.45, 0.58)}));
            QPainterPath smile(QPointF(0.34, 0.68));
            smile.quadTo(QPointF(0.5, 0.8), QPointF(0.66, 0.68));
            painter.drawPath(smile);
            break;
        }
        case LockSymbol::deleteLeft: {
            // A key cap pointing left with a cross in it.
            QPainterPath cap(QPointF(0.04, 0.5));
            cap.lineTo(0.3, 0.18);
            cap.lineTo(0.86, 0.18);
            cap.quadTo(0.96, 0.18, 0.96, 0.28);
            cap.lineTo(0.96, 0.72);
            cap.quadTo(0.96, 0.82, 0.86, 0.82);
            cap.lineTo(0.3, 0.82);
            cap.closeSubpath();
            painter.setPen(QPen(color, 0.075, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(cap);
            painter.drawLine(QPointF(0.47, 0.36), QPointF(0.75, 0.64));
            painter.drawLine(QPointF(0.75, 0.36), QPointF(0.47, 0.64));
            break;
        }
    }
    painter.restore();
}

LockSymbolView::LockSymbolView(LockSymbol symbol, int pixelSize, QColor color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), pixelSize_(pixelSize), color_(color) {
    // The size is fixed, so layouts cannot stretch the symbol; sizeHint reports the same square.
    setFixedSize(pixelSize, pixelSize);
    // Clicks pass through the symbol to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LockSymbolView::setSymbol(LockSymbol symbol, QColor color) {
    symbol_ = symbol;
    color_ = color;
    // update() schedules a repaint instead of painting at once.
    update();
}

void LockSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The box is the whole widget, so the symbol fills the fixed square.
    paintLockSymbol(painter, symbol_, QRectF(rect()), color_);
}

}  // namespace lumenvale
