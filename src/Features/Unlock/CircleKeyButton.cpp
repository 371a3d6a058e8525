#include "Features/Unlock/CircleKeyButton.h"

#include <QPainter>

namespace lumenvale {

// Paints a fixed-size round key and accepts presses only inside its circle. The digit constructor
// sets the size; the symbol one delegates to it with empty text and then stores the symbol.
CircleKeyButton::CircleKeyButton(const QString& digit, Look look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setText(digit);
    setFont(look_.font);
    setFixedSize(look_.diameter, look_.diameter);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

CircleKeyButton::CircleKeyButton(LockSymbol symbol, Look look, QWidget* parent)
    : CircleKeyButton(QString(), std::move(look), parent) {
    symbol_ = symbol;
}

bool CircleKeyButton::hitButton(const QPoint& position) const {
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    const double radius = look_.diameter / 2.0;
    // Squared distances are compared, so no root is needed. With diameter 50, a press at the
    // corner has an offset of (-25,-25): 1250 > 625, so it is ignored.
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void CircleKeyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    QColor fill = look_.fill.resolve(palette());
    if (isDown()) {
        // Pressed, the fill's alpha is multiplied by 2.2, capped at 1: 0.2 becomes 0.44.
        fill.setAlphaF(std::min(1.0f, fill.alphaF() * 2.2f));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
    const QColor label = look_.label.resolve(palette());
    if (symbol_) {
        const double size = look_.symbolSize;
        const QRectF box(QRectF(rect()).center() - QPointF(size / 2, size / 2), QSizeF(size, size));
        paintLockSymbol(painter, *symbol_, box, label);
        // A symbol is drawn instead of the text, never both.
        return;
    }
    painter.setPen(label);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace lumenvale
