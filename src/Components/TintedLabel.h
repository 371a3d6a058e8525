#pragma once

#include <QLabel>

#include "Components/SystemColor.h"

namespace lumenvale {

// A plain-text label whose colour is worked out from the palette each time it is painted, so it follows a
// switch between light and dark at once.
class TintedLabel : public QLabel {
    Q_OBJECT

public:
    TintedLabel(ColorFunction tint, const QFont& font, QWidget* parent = nullptr);

    void setTint(ColorFunction tint);
    void setOpacity(qreal opacity);
    // The colour the next paint uses.
    QColor currentColor() const;

    // A label that does not wrap can cut its text to its width instead, with an ellipsis where `mode`
    // says; it then asks for little room and takes what the layout gives it.
    void setElideMode(Qt::TextElideMode mode);
    // A wrapping label can stop after `lines` lines, the last one ending with an ellipsis when the text
    // goes on; 0 shows every line.
    void setMaximumLineCount(int lines);
    // The text as it is painted now: the whole text, or the part of it that fits with its ellipsis (its
    // lines joined by line breaks, for a label with a maximum line count).
    QString visibleText() const;

    // A wrapping label asks for its text on one line and wraps only when the space is narrower.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorFunction tint_;
    qreal opacity_ = 1.0;
    Qt::TextElideMode elideMode_ = Qt::ElideNone;
    int maximumLineCount_ = 0;
};

}  // namespace lumenvale
