#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <string_view>

#include "Components/SystemColor.h"

namespace lumenvale {

// The small symbols of the settings views that we draw as vector shapes, in the colour the view gives.
enum class Symbol {
    checkmarkCircleFill,
    exclamationmarkTriangleFill,
    numberSquareFill,
    keyFill,
    eyeFill,
    eyeSlashFill,
    trashCircleFill,
    // The settings page's sections and the unlock-method page.
    circle,
    checkmarkCircle,
    xmarkCircle,
    circleSlash,
    clock,
    exclamationmarkTriangle,
    exclamationmarkShield,
    film,
    plusCircle,
    arrowClockwise,
    textBubble,
    eye,
    moonZzz,
    docText,
    sliderBelowSquares,
    handRaised,
    checklist,
    chevronLeft,
};

// The symbol of that name ("key.fill"), when we draw it as a vector shape.
std::optional<Symbol> symbolNamed(std::string_view name);

// The symbol's shape fitted into `bounds` (kept square, centred).
QPainterPath symbolPath(Symbol symbol, const QRectF& bounds);

// Shows one symbol `size` pixels square in a colour taken from the palette at paint time.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(Symbol symbol, int size, ColorFunction tint, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    void setSymbol(Symbol symbol);
    void setTint(ColorFunction tint);
    QColor currentColor() const;

    // Grows and settles back once.
    void bounce();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    int size_;
    ColorFunction tint_;
    qreal scale_ = 1.0;
    QVariantAnimation bounce_;
};

}  // namespace lumenvale
