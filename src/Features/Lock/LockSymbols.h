#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace lumenvale {

// The few pictograms of the lock screen and its unlock views, drawn as paths so that they scale with the text
// beside them and take any colour.
enum class LockSymbol {
    lockFill,
    lockOpen,
    clock,
    timer,
    sliders,
    palette,
    film,
    fingerprint,
    faceID,
    deleteLeft
};

void paintLockSymbol(QPainter& painter, LockSymbol symbol, const QRectF& box, const QColor& color);

// A symbol as a widget, `pixelSize` square, like a glyph of a font of that size.
class LockSymbolView : public QWidget {
public:
    LockSymbolView(LockSymbol symbol, int pixelSize, QColor color, QWidget* parent = nullptr);
    void setSymbol(LockSymbol symbol, QColor color);
    QSize sizeHint() const override { return QSize(pixelSize_, pixelSize_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LockSymbol symbol_;
    int pixelSize_;
    QColor color_;
};

}  // namespace lumenvale
