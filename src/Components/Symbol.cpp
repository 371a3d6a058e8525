#include "Components/Symbol.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <utility>

namespace lumenvale {
namespace {

// Shapes are drawn in a 100 × 100 box.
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

QPainterPath eye() {
    QPainterPath almond(QPointF(4, 50));
    almond.cubicTo(22, 16, 78, 16, 96, 50);
    almond.cubicTo(78, 84, 22, 84, 4, 50);
    const QPointF center(50, 50);
    return almond.subtracted(circle(center, 21)).united(circle(center, 13));
}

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
            const QPainterPath rounded = triangle.united(stroke(triangle, 12));
            const QPainterPath mark = roundedRect({45, 34, 10, 30}, 5).united(circle({50, 75}, 6));
            return rounded.subtracted(mark);
        }
        case Symbol::numberSquareFill: {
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
            return circle({50, 50}, 48).subtracted(cut).united(ribs);
        }
    }
    return {};
}

}  // namespace

std::optional<Symbol> symbolNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Symbol> kNames[] = {
        {"checkmark.circle.fill", Symbol::checkmarkCircleFill},
        {"exclamationmark.triangle.fill", Symbol::exclamationmarkTriangleFill},
        {"number.square.fill", Symbol::numberSquareFill},
        {"key.fill", Symbol::keyFill},
        {"eye.fill", Symbol::eyeFill},
        {"eye.slash.fill", Symbol::eyeSlashFill},
        {"trash.circle.fill", Symbol::trashCircleFill},
    };
    for (const auto& [known, symbol] : kNames) {
        if (known == name) {
            return symbol;
        }
    }
    return std::nullopt;
}

QPainterPath symbolPath(Symbol symbol, const QRectF& bounds) {
    const qreal side = std::min(bounds.width(), bounds.height());
    QTransform transform;
    transform.translate(bounds.center().x() - side / 2, bounds.center().y() - side / 2);
    transform.scale(side / 100.0, side / 100.0);
    return transform.map(unitShape(symbol));
}

SymbolView::SymbolView(Symbol symbol, int size, ColorFunction tint, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), tint_(tint) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    bounce_.setStartValue(0.0);
    bounce_.setEndValue(1.0);
    bounce_.setDuration(450);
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
    return tint_ ? tint_(palette()) : palette().color(QPalette::WindowText);
}

void SymbolView::bounce() {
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
