/*
 * Draws a centred row of PIN dots whose count and fill come from setDots. The size hint follows
 * the count, so the layout only needs to reflow when the count changes.
 */
#include "Features/Unlock/PinDotsView.h"

#include <QPainter>

#include <algorithm>

namespace lumenvale {

PinDotsView::PinDotsView(int diameter, int spacing, QWidget* parent)
    : QWidget(parent), diameter_(diameter), spacing_(spacing) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events pass through to the widgets below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PinDotsView::setDots(int count, int filled) {
    count = std::max(count, 0);
    // Out-of-range input is clamped: setDots(4, 6) shows 4 filled of 4, and a negative count gives
    // no dots.
    filled = std::clamp(filled, 0, count);
    if (count == count_ && filled == filled_) {
        return;
    }
    const bool resized = count != count_;
    count_ = count;
    filled_ = filled;
    if (resized) {
        updateGeometry();
    }
    update();
}

QSize PinDotsView::sizeHint() const {
    // With 4 dots of diameter 16 and spacing 16, the width is 4*16 + 3*16 = 112.
    const int width = count_ > 0 ? count_ * diameter_ + (count_ - 1) * spacing_ : 0;
    return QSize(width, diameter_);
}

void PinDotsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor filled = SystemColor::accent(palette());
    const QColor empty = Tint{SystemColor::gray, 0.3}.resolve(palette());
    // The row is centred in whatever space the layout gives the widget.
    const double left = (width() - sizeHint().width()) / 2.0;
    const double top = (height() - diameter_) / 2.0;
    for (int i = 0; i < count_; ++i) {
        painter.setBrush(i < filled_ ? filled : empty);
        painter.drawEllipse(QRectF(left + i * (diameter_ + spacing_), top, diameter_, diameter_));
    }
}

}  // namespace lumenvale
