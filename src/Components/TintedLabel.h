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
    // The text as it is painted now: the whole text, or the part of it that fits with its ellipsis.
    QString visibleText() const;

    // A wrapping label asks for its text on one line and wraps only when the space is narrower.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorFunction tint_;
    qreal opacity_ = 1.0;
    Qt::TextElideMode elideMode_ = Qt::ElideNone;
};

}  // namespace lumenvale
