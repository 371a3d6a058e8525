/*
 * Paints an on/off switch as a rounded track with a white knob, and turns a click into a request
 * instead of a change: `clicked` emits `switched` with the opposite of the shown value, and only
 * `setOn` moves the knob. The track is the accent colour when on, and a faint white or black,
 * chosen by the palette's appearance, when off.
 */
#include "Components/SwitchToggle.h"

#include <QPainter>
#include <QPainterPath>

#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"

namespace lumenvale {

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The button is not checkable, so a click leaves `on_` untouched; the lambda reports `!on_`,
    // so it emits true while the switch shows off.
    connect(this, &QAbstractButton::clicked, this, [this] { emit switched(!on_); });
}

void SwitchToggle::setOn(bool on) {
    if (on_ != on) {
        on_ = on;
        update();
    }
}

QSize SwitchToggle::sizeHint() const {
    return {38, 22};
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    // The track is always the 38 × 22 hint, centred, even when a layout gives the widget more
    // room.
    const QSizeF size = sizeHint();
    QRectF track(QPointF(0, 0), size);
    track.moveCenter(QRectF(rect()).center());
    const bool dark = Color::isDark(palette());
    QColor fill = on_ ? SystemColor::accent(palette())
                      : (dark ? QColor::fromRgbF(1, 1, 1, 0.18f) : QColor::fromRgbF(0, 0, 0, 0.12f));
    if (isDown()) {
        fill = fill.darker(110);
    }
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // The ring shows only when focus arrived by keyboard, as the window attribute records, not
    // after a mouse click.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(SystemColor::accent(palette()).lighter(130), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
    // With a 22-high track the knob is 18 across and sits 2 in from each end, so its centre is 11
    // from the left edge when off and 11 from the right edge when on.
    const qreal knob = track.height() - 4;
    const QPointF centre(on_ ? track.right() - 2 - knob / 2 : track.left() + 2 + knob / 2,
                         track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
    painter.drawEllipse(centre + QPointF(0, 0.5), knob / 2 + 0.5, knob / 2 + 0.5);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, knob / 2, knob / 2);
}

}  // namespace lumenvale
