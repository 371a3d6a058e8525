#pragma once

#include <QMargins>
#include <QPushButton>

#include "Components/SystemColor.h"

namespace lumenvale {

// A push button with the settings views' label font and padding, in one of two styles: bordered (the
// desktop's own button) or bordered prominent (filled with the accent colour, or with a tint). Both are at
// least as tall as the desktop's buttons; a larger inset makes a larger button. It never becomes a dialog's
// default button by itself: keyboard shortcuts are the view's choice.
class StyledButton : public QPushButton {
    Q_OBJECT

public:
    enum class Style { bordered, borderedProminent };

    StyledButton(const QString& text, Style style, QMargins inset, QWidget* parent = nullptr);

    Style buttonStyle() const { return style_; }
    // The prominent fill; the accent colour when none is set.
    void setTint(ColorFunction tint);
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    QMargins inset_;
    ColorFunction tint_ = nullptr;
};

}  // namespace lumenvale
