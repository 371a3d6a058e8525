/*
 * Sizes and paints a text-and-symbol button shaped as a capsule, all from its Look. sizeHint and
 * paintEvent use the same content width: the text, plus the symbol and the spacing. The spacing is
 * added only when there is text, so the content can be centred within the insets.
 */
#include "Features/Unlock/CapsuleButton.h"

#include <QPainter>
#include <QPainterPath>

namespace lumenvale {

CapsuleButton::Look CapsuleButton::linkLook(const QFont& font) {
    // Uses a smaller inset (8 by 4) and no fill, so only the accent-coloured text shows.
    return Look{font, Tint{SystemColor::accent, 1.0}, std::nullopt, 8, 4};
}

CapsuleButton::CapsuleButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setText(text);
    setFont(look_.font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleButton::setSymbol(std::optional<LockSymbol> symbol) {
    symbol_ = symbol;
    // A symbol changes the size hint, so the layout is told as well. A fill does not change the
    // size, so setFill only repaints.
    updateGeometry();
    update();
}

void CapsuleButton::setFill(std::optional<Tint> fill) {
    look_.fill = fill;
    update();
}

QSize CapsuleButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text());
    int height = metrics.height();
    if (symbol_) {
        // For example, text 40 wide with a 16 symbol, spacing 8 and inset 24 gives a width of
        // 40+16+8+48 = 112.
        width += look_.symbolSize + (text().isEmpty() ? 0 : look_.spacing);
        height = std::max(height, look_.symbolSize);
    }
    width += 2 * look_.horizontalInset;
    // A non-zero fixedHeight overrides the content height and the vertical insets.
    height = look_.fixedHeight > 0 ? look_.fixedHeight : height + 2 * look_.verticalInset;
    return QSize(width, height);
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QRectF frame(rect());
    if (look_.fill) {
        QColor fill = look_.fill->resolve(palette());
        if (isDown()) {
            // Pressed, a translucent fill grows more opaque: an alpha of 0.3 becomes 0.54, capped
            // at 1. An opaque fill is darkened instead.
            fill = fill.alphaF() < 0.5f ? QColor::fromRgbF(fill.redF(), fill.greenF(), fill.blueF(),
                                                           std::min(1.0f, fill.alphaF() * 1.8f))
                                        : fill.darker(120);
        }
        // A radius of half the height makes both ends fully round.
        const double radius = frame.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, radius, radius);
    }
    const QColor foreground = look_.foreground.resolve(palette());
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth =
        textWidth + (symbol_ ? look_.symbolSize + (text().isEmpty() ? 0 : look_.spacing) : 0);
    double x = frame.center().x() - contentWidth / 2.0;
    if (symbol_) {
        const QRectF box(x, frame.center().y() - look_.symbolSize / 2.0, look_.symbolSize, look_.symbolSize);
        paintLockSymbol(painter, *symbol_, box, foreground);
        x += look_.symbolSize + look_.spacing;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(QRectF(x, frame.top(), textWidth + 1, frame.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

}  // namespace lumenvale
