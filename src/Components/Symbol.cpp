/*
 * Draws the settings symbols as vector shapes. `unitShape` builds each symbol in a 100 × 100 box
 * from lines, circles and rounded rectangles, combined by union and subtraction, so one fill draws
 * it. Lines first become filled areas through `stroke`. `symbolNamed` maps a dotted name to the
 * enum, and `symbolPath` scales a shape into any box. `SymbolView` fills that path in a tint read
 * from the palette at each paint, and can play a short grow-and-settle animation.
 */
#include "Components/Symbol.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace lumenvale {
namespace {

// Shapes are drawn in a 100 × 100 box. The symbols that title a section are outlines of this weight, as the
// drawn ones (SymbolSvg) are.
constexpr qreal kOutline = 7.5;

// Returns the area the line covers rather than the line itself, so strokes can be united with and
// subtracted from filled shapes; round joins soften the corners of polylines.
QPainterPath stroke(const QPainterPath& line, qreal width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

QPainterPath line(QPointF from, QPointF to) {
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

QPainterPath circle(QPointF center, qreal radius) {
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

QPainterPath roundedRect(QRectF rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The almond loses the ring between radius 13 and 21, which leaves an iris disc inside a clear
// gap.
QPainterPath eye() {
    QPainterPath almond(QPointF(4, 50));
    almond.cubicTo(22, 16, 78, 16, 96, 50);
    almond.cubicTo(78, 84, 22, 84, 4, 50);
    const QPointF center(50, 50);
    return almond.subtracted(circle(center, 21)).united(circle(center, 13));
}

// A band 8 units thick (radius 47 down to 39), the frame shared by the circled outline symbols.
QPainterPath ring() {
    return circle({50, 50}, 47).subtracted(circle({50, 50}, 39));
}

// The first point starts the path and each later point extends it; an empty list gives an empty
// path.
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

// An open arc around (50, 50) from `start` sweeping `sweep` degrees (counter-clockwise positive).
QPainterPath arc(qreal radius, qreal start, qreal sweep) {
    QPainterPath path;
    const QRectF box(50 - radius, 50 - radius, 2 * radius, 2 * radius);
    // Moving to the arc's start first keeps `arcTo` from joining it with a straight line from the
    // path's origin.
    path.arcMoveTo(box, start);
    path.arcTo(box, start, sweep);
    return path;
}

QPainterPath shield() {
    QPainterPath path(QPointF(50, 4));
    path.lineTo(88, 17);
    path.lineTo(88, 46);
    path.cubicTo(88, 71, 71, 88, 50, 97);
    path.cubicTo(29, 88, 12, 71, 12, 46);
    path.lineTo(12, 17);
    path.closeSubpath();
    return path;
}

// Every case returns its shape in the 100 × 100 box; filled symbols are solids with their marks
// cut out, so the background shows through the marks.
QPainterPath unitShape(Symbol symbol) {
    switch (symbol) {
        case Symbol::checkmarkCircleFill: {
            QPainterPath check(QPointF(28, 52));
            check.lineTo(43, 67);
            check.lineTo(72, 35);
            return circle({50, 50}, 48).subtracted(stroke(check, 9));
        }
        case Symbol::exclamationmarkTriangleFill: {
            QPainterPath triangle(QPointF(50, 10));
            triangle.lineTo(92, 86);
            triangle.lineTo(8, 86);
            triangle.closeSubpath();
            // Uniting the triangle with its own 12-wide stroke rounds its corners and pushes each
            // side 6 units outward.
            const QPainterPath rounded = triangle.united(stroke(triangle, 12));
            const QPainterPath mark = roundedRect({45, 34, 10, 30}, 5).united(circle({50, 75}, 6));
            return rounded.subtracted(mark);
        }
        case Symbol::numberSquareFill: {
            // Flat caps end each bar exactly at its endpoints, so the slanted bars of the hash
            // stop square with the others.
            QPainterPath hash = stroke(line({43, 24}, {37, 76}), 8, Qt::FlatCap);
            hash = hash.united(stroke(line({63, 24}, {57, 76}), 8, Qt::FlatCap));
            hash = hash.united(stroke(line({26, 40}, {76, 40}), 8, Qt::FlatCap));
            hash = hash.united(stroke(line({24, 60}, {74, 60}), 8, Qt::FlatCap));
            return roundedRect({4, 4, 92, 92}, 20).subtracted(hash);
        }
        case Symbol::keyFill: {
            QPainterPath key = circle({28, 50}, 24);
            key = key.united(roundedRect({44, 43, 52, 14}, 3));
            key = key.united(roundedRect({74, 50, 9, 21}, 2));
            key = key.united(roundedRect({87, 50, 9, 15}, 2));
            return key.subtracted(circle({20, 50}, 7));
        }
        case Symbol::eyeFill:
            return eye();
        case Symbol::eyeSlashFill: {
            // An 18-wide gap is cut and a 7-wide slash drawn down its middle, leaving (18 − 7) / 2
            // = 5.5 units clear between the slash and the eye on each side.
            const QPainterPath gap = stroke(line({12, 8}, {88, 92}), 18, Qt::FlatCap);
            return eye().subtracted(gap).united(stroke(line({14, 10}, {86, 90}), 7));
        }
        case Symbol::trashCircleFill: {
            QPainterPath can(QPointF(34, 39));
            can.lineTo(66, 39);
            can.lineTo(62, 77);
            can.lineTo(38, 77);
            can.closeSubpath();
            QPainterPath cut =
                can.united(roundedRect({28, 28, 44, 6}, 3)).united(roundedRect({42, 22, 16, 8}, 3));
            QPainterPath ribs =
                stroke(line({44, 46}, {45, 70}), 3.5).united(stroke(line({50, 46}, {50, 70}), 3.5));
            ribs = ribs.united(stroke(line({56, 46}, {55, 70}), 3.5));
            // The can, lid and handle are cut out of the disc; the ribs lie inside that cut and
            // are added back, so they show in the fill colour.
            return circle({50, 50}, 48).subtracted(cut).united(ribs);
        }
        case Symbol::circle:
            return ring();
        case Symbol::checkmarkCircle:
            return ring().united(stroke(polyline({{30, 52}, {44, 65}, {70, 36}}), 8));
        case Symbol::xmarkCircle:
            return ring()
                .united(stroke(line({34, 34}, {66, 66}), 8))
                .united(stroke(line({66, 34}, {34, 66}), 8));
        case Symbol::circleSlash:
            return ring().united(stroke(line({24, 76}, {76, 24}), 8));
        case Symbol::clock:
            return ring().united(stroke(polyline({{50, 24}, {50, 50}, {68, 60}}), 8));
        case Symbol::exclamationmarkTriangle: {
            const QPainterPath triangle = polyline({{50, 12}, {90, 84}, {10, 84}, {50, 12}});
            const QPainterPath mark = roundedRect({46, 36, 8, 26}, 4).united(circle({50, 72}, 5));
            return stroke(triangle, 8).united(mark);
        }
        case Symbol::exclamationmarkShield: {
            const QPainterPath mark = roundedRect({45, 26, 10, 34}, 5).united(circle({50, 72}, 6));
            return stroke(shield(), kOutline).united(mark);
        }
        case Symbol::film: {
            QPainterPath film = stroke(roundedRect({8, 14, 84, 72}, 10), kOutline);
            film =
                film.united(stroke(line({30, 16}, {30, 84}), 6)).united(stroke(line({70, 16}, {70, 84}), 6));
            for (const qreal y : {38.0, 62.0}) {
                film =
                    film.united(stroke(line({10, y}, {30, y}), 6)).united(stroke(line({70, y}, {90, y}), 6));
            }
            return film;
        }
        case Symbol::plusCircle:
            return ring()
                .united(stroke(line({50, 28}, {50, 72}), 8))
                .united(stroke(line({28, 50}, {72, 50}), 8));
        case Symbol::arrowClockwise: {
            // An open circle travelling clockwise; the head at the top points right.
            QPainterPath head(QPointF(70, 12));
            head.lineTo(48, 0);
            head.lineTo(48, 24);
            head.closeSubpath();
            // The arc starts at the top (90°) and sweeps 290° counter-clockwise, leaving a 70°
            // opening; the triangle near the top points right. Flat caps keep the arc's ends
            // square against the head.
            return stroke(arc(38, 90, 290), 10, Qt::FlatCap).united(head);
        }
        case Symbol::textBubble: {
            QPainterPath bubble = roundedRect({8, 12, 84, 62}, 20);
            QPainterPath tail(QPointF(24, 66));
            tail.lineTo(18, 90);
            tail.lineTo(44, 72);
            tail.closeSubpath();
            const QPainterPath lines =
                stroke(line({30, 36}, {70, 36}), 7).united(stroke(line({30, 52}, {56, 52}), 7));
            // Uniting bubble and tail before stroking traces one outline, with no line across
            // where the tail joins.
            return stroke(bubble.united(tail), kOutline).united(lines);
        }
        case Symbol::eye: {
            QPainterPath almond(QPointF(6, 50));
            almond.cubicTo(24, 18, 76, 18, 94, 50);
            almond.cubicTo(76, 82, 24, 82, 6, 50);
            return stroke(almond, 7).united(circle({50, 50}, 14));
        }
        case Symbol::moonZzz: {
            // A disc with an offset disc removed leaves the crescent, and only its outline is
            // stroked.
            const QPainterPath moon = circle({40, 60}, 34).subtracted(circle({60, 44}, 28));
            const QPainterPath z = stroke(polyline({{64, 8}, {86, 8}, {64, 30}, {86, 30}}), 6);
            return stroke(moon, kOutline).united(z);
        }
        case Symbol::docText: {
            QPainterPath doc = stroke(roundedRect({18, 6, 64, 88}, 10), kOutline);
            for (const qreal y : {32.0, 50.0, 68.0}) {
                doc = doc.united(stroke(line({34, y}, {66, y}), 6));
            }
            return doc;
        }
        case Symbol::sliderBelowSquares: {
            const QRectF front(40, 22, 48, 40);
            const QPainterPath back = stroke(roundedRect({10, 8, 44, 40}, 8), kOutline)
                                          .subtracted(roundedRect(front.adjusted(-6, -6, 6, 6), 12));
            // The track stops 12 units from the knob's centre; the knob ring, 6 wide around radius
            // 8, spans radius 5 to 11, leaving a 1-unit gap.
            const QPainterPath track = stroke(line({8, 86}, {92, 86}), 6).subtracted(circle({36, 86}, 12));
            return back.united(stroke(roundedRect(front, 8), kOutline))
                .united(track)
                .united(stroke(circle({36, 86}, 8), 6));
        }
        case Symbol::handRaised: {
            QPainterPath hand = roundedRect({26, 46, 50, 48}, 18);
            hand = hand.united(roundedRect({26, 24, 10, 40}, 5));
            hand = hand.united(roundedRect({38, 10, 10, 50}, 5));
            hand = hand.united(roundedRect({50, 14, 10, 46}, 5));
            hand = hand.united(roundedRect({62, 24, 10, 38}, 5));
            QTransform thumb;
            thumb.translate(26, 72);
            thumb.rotate(-45);
            // Palm, four fingers and a thumb rotated 45° are joined into one silhouette first, so
            // the stroke traces only its outer edge.
            return stroke(hand.united(thumb.map(roundedRect({-30, -5, 32, 10}, 5))), kOutline);
        }
        case Symbol::checklist: {
            QPainterPath list;
            for (const qreal y : {20.0, 50.0, 80.0}) {
                // Each row has a tick from (6, y) down to (13, y + 7) and up to (26, y − 8), then
                // a bar from x 38 to 94; the rows sit at y 20, 50 and 80.
                list = list.united(stroke(polyline({{6, y}, {13, y + 7}, {26, y - 8}}), 6));
                list = list.united(stroke(line({38, y}, {94, y}), 7));
            }
            return list;
        }
        case Symbol::chevronLeft:
            return stroke(polyline({{64, 12}, {28, 50}, {64, 88}}), 12);
    }
    // Reached only for a value outside the enumerators; the empty path paints nothing.
    return {};
}

}  // namespace

// Linear, exact and case-sensitive lookup over the table; a name not in it gives `std::nullopt`.
std::optional<Symbol> symbolNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Symbol> kNames[] = {
        {"checkmark.circle.fill", Symbol::checkmarkCircleFill},
        {"exclamationmark.triangle.fill", Symbol::exclamationmarkTriangleFill},
        {"number.square.fill", Symbol::numberSquareFill},
        {"key.fill", Symbol::keyFill},
        {"eye.fill", Symbol::eyeFill},
        {"eye.slash.fill", Symbol::eyeSlashFill},
        {"trash.circle.fill", Symbol::trashCircleFill},
        {"circle", Symbol::circle},
        {"checkmark.circle", Symbol::checkmarkCircle},
        {"xmark.circle", Symbol::xmarkCircle},
        {"circle.slash", Symbol::circleSlash},
        {"clock", Symbol::clock},
        {"exclamationmark.triangle", Symbol::exclamationmarkTriangle},
        {"exclamationmark.shield", Symbol::exclamationmarkShield},
        {"film", Symbol::film},
        {"plus.circle", Symbol::plusCircle},
        {"arrow.clockwise", Symbol::arrowClockwise},
        {"text.bubble", Symbol::textBubble},
        {"eye", Symbol::eye},
        {"moon.zzz", Symbol::moonZzz},
        {"doc.text", Symbol::docText},
        {"slider.horizontal.below.square.and.square.filled", Symbol::sliderBelowSquares},
        {"hand.raised", Symbol::handRaised},
        {"checklist", Symbol::checklist},
        {"chevron.left", Symbol::chevronLeft},
    };
    for (const auto& [known, symbol] : kNames) {
        if (known == name) {
            return symbol;
        }
    }
    return std::nullopt;
}

QPainterPath symbolPath(Symbol symbol, const QRectF& bounds) {
    // The shape stays square at the smaller side and is centred: bounds 40 × 20 give side 20, an
    // origin 10 left and 10 above the centre, and a scale of 0.2.
    const qreal side = std::min(bounds.width(), bounds.height());
    QTransform transform;
    transform.translate(bounds.center().x() - side / 2, bounds.center().y() - side / 2);
    transform.scale(side / 100.0, side / 100.0);
    return transform.map(unitShape(symbol));
}

SymbolView::SymbolView(Symbol symbol, int size, ColorFunction tint, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), tint_(tint) {
    // A fixed size keeps layouts from stretching the symbol; the translucent background lets the
    // parent show around the shape.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    bounce_.setStartValue(0.0);
    bounce_.setEndValue(1.0);
    bounce_.setDuration(450);
    // The animation runs from 0 to 1 over 450 ms; sin(πt) rises to 1 halfway and returns to 0, so
    // the scale goes 1 → 1.18 at 225 ms → 1.
    connect(&bounce_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = 1.0 + 0.18 * std::sin(value.toDouble() * M_PI);
        update();
    });
}

void SymbolView::setSymbol(Symbol symbol) {
    if (symbol_ != symbol) {
        symbol_ = symbol;
        update();
    }
}

void SymbolView::setTint(ColorFunction tint) {
    if (tint_ != tint) {
        tint_ = tint;
        update();
    }
}

QColor SymbolView::currentColor() const {
    // Without a tint the symbol takes the window text colour, so it follows a theme change at the
    // next paint.
    return tint_ ? tint_(palette()) : palette().color(QPalette::WindowText);
}

void SymbolView::bounce() {
    // Stopping first makes a bounce that arrives mid-animation restart from the beginning.
    bounce_.stop();
    bounce_.start();
}

QSize SymbolView::sizeHint() const {
    return {size_, size_};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin leaves room for a bounce.
    const qreal side = std::min(width(), height()) * 0.84 * scale_;
    QRectF target(0, 0, side, side);
    target.moveCenter(QRectF(rect()).center());
    painter.fillPath(symbolPath(symbol_, target), currentColor());
}

}  // namespace lumenvale
