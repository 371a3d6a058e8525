#include "Components/StyledButton.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "Components/StyleTokens.h"

namespace lumenvale {

StyledButton::StyledButton(const QString& text, Style style, QMargins inset, QWidget* parent)
    : QPushButton(text, parent), style_(style), inset_(inset) {
    setFont(Font::buttonLabel());
    setAutoDefault(false);
    setDefault(false);
    setCursor(Qt::PointingHandCursor);
}

void StyledButton::setTint(ColorFunction tint) {
    tint_ = tint;
    update();
}

QColor StyledButton::fillColor() const {
    return tint_ ? tint_(palette()) : SystemColor::accent(palette());
}

QSize StyledButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const QSize label(metrics.horizontalAdvance(text()), metrics.height());
    const QSize padded = label.grownBy(inset_) + QSize(4, 4);  // the frame
    // At least as tall as the desktop's own buttons, so that buttons side by side, and those of one page,
    // line up whatever their style; the bordered one is the desktop's button and takes its width too.
    const QSize desktop = QPushButton::sizeHint();
    return padded.expandedTo(style_ == Style::bordered ? desktop : QSize(0, desktop.height()));
}

QSize StyledButton::minimumSizeHint() const {
    return sizeHint();
}

void StyledButton::paintEvent(QPaintEvent* event) {
    if (style_ == Style::bordered) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = fillColor();
    if (isDown()) {
        fill = fill.darker(115);
    }
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 6, 6);
    if (hasFocus()) {
        painter.setPen(QPen(fill.lighter(140), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 5, 5);
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace lumenvale
