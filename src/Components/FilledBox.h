#pragma once

#include <QWidget>

#include "Components/SystemColor.h"

namespace lumenvale {

// A rounded rectangle behind its children, in a colour worked out from the palette at paint time, with an
// optional dashed outline.
class FilledBox : public QWidget {
    Q_OBJECT

public:
    FilledBox(ColorFunction fill, qreal radius, QWidget* parent = nullptr);

    void setFill(ColorFunction fill);
    // A dashed outline `width` wide with dashes `dash` long, in `color` at `opacity`; none when `color` is
    // null.
    void setDashedOutline(ColorFunction color, qreal opacity, qreal width, qreal dash);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorFunction fill_;
    qreal radius_;
    ColorFunction outline_ = nullptr;
    qreal outlineOpacity_ = 1;
    qreal outlineWidth_ = 1;
    qreal dash_ = 5;
};

}  // namespace lumenvale
