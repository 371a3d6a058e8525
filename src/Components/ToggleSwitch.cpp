/*
 * Draws a toggle whose knob position is a value from 0 to 1 that an animation moves. A user's
 * click goes through nextCheckState, which starts a 120 ms slide from wherever the knob is. A
 * change from setChecked arrives in checkStateSet, which stops any slide and jumps to the end.
 * paintEvent blends the track colour and places the knob from that position alone.
 */
#include "Components/ToggleSwitch.h"

#include <QEvent>
#include <QPainter>

#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"

namespace lumenvale {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slide_.setDuration(120);
    slide_.setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step stores the eased value and repaints; during a slide, nothing else moves
    // the knob.
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toReal();
        update();
    });
}

QSize ToggleSwitch::sizeHint() const {
    return {kWidth + 4, kHeight + 4};  // room for the focus ring
}

QSize ToggleSwitch::minimumSizeHint() const {
    return sizeHint();
}

void ToggleSwitch::checkStateSet() {
    // Set by the program: no animation, the switch shows the value at once.
    slide_.stop();
    position_ = isChecked() ? 1 : 0;
    update();
}

void ToggleSwitch::nextCheckState() {
    // setChecked puts the knob at its end at once; the user's change slides there from where it was.
    const qreal from = position_;
    // The base call toggles through setChecked, which runs checkStateSet and resets position_ to
    // the end, so from has to be read before it. A click in the middle of a slide therefore
    // reverses from the knob's current spot.
    QAbstractButton::nextCheckState();
    slideTo(from, isChecked());
}

void ToggleSwitch::slideTo(qreal from, bool on) {
    slide_.stop();
    // Set at once, so a paint before the animation's first step shows the start rather than the
    // old end.
    position_ = from;
    slide_.setStartValue(from);
    slide_.setEndValue(on ? 1.0 : 0.0);
    slide_.start();
}

void ToggleSwitch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    // The 36×20 track is centred in the widget, leaving the extra size hint pixels around it.
    const QRectF track((width() - kWidth) / 2.0, (height() - kHeight) / 2.0, kWidth, kHeight);
    const qreal radius = kHeight / 2.0;

    const bool dark = Color::isDark(palette());
    const QColor off = dark ? QColor::fromRgbF(1, 1, 1, 0.16f) : QColor::fromRgbF(0, 0, 0, 0.12f);
    const QColor on = SystemColor::accent(palette());
    QColor fill;
    // Each RGBA channel is blended linearly from the off colour to the accent: at position 0.5 the
    // track is halfway between them.
    fill.setRgbF(off.redF() + (on.redF() - off.redF()) * position_,
                 off.greenF() + (on.greenF() - off.greenF()) * position_,
                 off.blueF() + (on.blueF() - off.blueF()) * position_,
                 off.alphaF() + (on.alphaF() - off.alphaF()) * position_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    if (hasFocus()) {
        QColor ring = on;
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }

    const qreal knob = kHeight - 4;
    // The knob is 16 wide inside a 2-pixel inset, so its centre moves from 10 to 26 pixels past
    // the track's left edge as the position goes from 0 to 1.
    const QPointF centre(track.left() + 2 + knob / 2 + (kWidth - knob - 4) * position_, track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.18f));
    // A slightly larger, translucent black disc half a pixel lower, drawn first, shows as a shadow
    // under the white knob.
    painter.drawEllipse(centre + QPointF(0, 0.5), knob / 2 + 0.5, knob / 2 + 0.5);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, knob / 2, knob / 2);
}

}  // namespace lumenvale
