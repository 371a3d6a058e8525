/*
 * A QLabel that paints itself. Its colour comes from a ColorFunction evaluated at paint time and
 * scaled by an opacity, and its text is cut by eliding or by a line limit before painting.
 * visibleText computes the cut text that paintEvent draws, and the size hints and heightForWidth
 * report sizes that match those modes. For that reason, changing either mode triggers a geometry
 * update as well as a repaint.
 */
#include "Components/TintedLabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

#include "Components/TextLines.h"

namespace lumenvale {

TintedLabel::TintedLabel(ColorFunction tint, const QFont& font, QWidget* parent)
    : QLabel(parent), tint_(tint) {
    setFont(font);
    // Plain text, so that characters such as "<" in a text are shown as they are.
    setTextFormat(Qt::PlainText);
}

void TintedLabel::setTint(ColorFunction tint) {
    // Repaints only when the function really changes.
    if (tint_ != tint) {
        tint_ = tint;
        update();
    }
}

void TintedLabel::setOpacity(qreal opacity) {
    opacity_ = opacity;
    update();
}

QColor TintedLabel::currentColor() const {
    // Without a tint function, the palette's window text colour is used. The opacity multiplies
    // the colour's own alpha: 0.5 on a colour at 0.8 gives 0.4.
    QColor color = tint_ ? tint_(palette()) : palette().color(QPalette::WindowText);
    color.setAlphaF(color.alphaF() * static_cast<float>(opacity_));
    return color;
}

void TintedLabel::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    updateGeometry();
    update();
}

void TintedLabel::setMaximumLineCount(int lines) {
    maximumLineCount_ = lines;
    updateGeometry();
    update();
}

QString TintedLabel::visibleText() const {
    if (wordWrap()) {
        return maximumLineCount_ > 0 ? wrappedLines(text(), font(), contentsRect().width(), maximumLineCount_)
                                           .join(QLatin1Char('\n'))
                                     : text();
    }
    // Without wrapping or eliding, the text is painted whole and may be clipped by the contents
    // rectangle.
    if (elideMode_ == Qt::ElideNone) {
        return text();
    }
    return fontMetrics().elidedText(text(), elideMode_, contentsRect().width());
}

int TintedLabel::heightForWidth(int width) const {
    const int all = QLabel::heightForWidth(width);
    if (!wordWrap() || maximumLineCount_ <= 0) {
        return all;
    }
    const QMargins margins = contentsMargins();
    // For 2 lines with a 17-pixel line spacing and no margins, this gives at most 34, or less when
    // the text wraps to fewer lines.
    const int lines = maximumLineCount_ * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
    return std::min(all, lines);
}

QSize TintedLabel::minimumSizeHint() const {
    if (elideMode_ == Qt::ElideNone || wordWrap()) {
        return QLabel::minimumSizeHint();
    }
    const QFontMetrics metrics(font());
    // An eliding label can shrink down to the width of a single ellipsis.
    return QSize(metrics.horizontalAdvance(QChar(0x2026)), metrics.height()).grownBy(contentsMargins());
}

QSize TintedLabel::sizeHint() const {
    if (!wordWrap()) {
        return QLabel::sizeHint();
    }
    // The width the wrapping layout needs for one line, which can be a pixel or two more than the text's
    // advance (the last glyph's overhang): asked for less, a label that has room would still wrap.
    const QFontMetrics metrics(font());
    const QRect unbounded(0, 0, 1 << 20, 1 << 20);
    // The huge rectangle keeps the text on one line, except at its own line breaks.
    const int width = metrics.boundingRect(unbounded, Qt::TextWordWrap, text()).width() + 1;
    return QSize(width, metrics.height()).grownBy(contentsMargins());
}

void TintedLabel::paintEvent(QPaintEvent*) {
    // The colour reaches the style's text drawing through a copy of the palette, so the enabled
    // state passed beside it still applies.
    QPalette tinted = palette();
    tinted.setColor(QPalette::WindowText, currentColor());
    QPainter painter(this);
    int flags = QStyle::visualAlignment(layoutDirection(), alignment());
    if (wordWrap() && maximumLineCount_ <= 0) {
        flags |= Qt::TextWordWrap;  // else the lines are made already, and cut where they must be
    }
    style()->drawItemText(&painter, contentsRect(), flags, tinted, isEnabled(), visibleText(),
                          QPalette::WindowText);
}

}  // namespace lumenvale
