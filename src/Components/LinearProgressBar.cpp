/*
 * A fixed-height bar that keeps a fraction clamped to 0…1 and paints a pill-shaped track, with the
 * done part drawn over it from the left in the accent colour.
 */
#include "Components/LinearProgressBar.h"

#include <QPainter>

#include <algorithm>

#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"

namespace lumenvale {

LinearProgressBar::LinearProgressBar(int height, QWidget* parent) : QWidget(parent), height_(height) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearProgressBar::setValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    // A repaint is scheduled only when the clamped value actually changes.
    if (value_ != value) {
        value_ = value;
        update();
    }
}

QSize LinearProgressBar::sizeHint() const {
    return {100, height_};
}

void LinearProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    // A radius of half the height gives both ends a full half-circle.
    const qreal radius = track.height() / 2;
    // The track is a faint white in the dark appearance and a faint black in the light one.
    painter.setBrush(Color::isDark(palette()) ? QColor::fromRgbF(1, 1, 1, 0.15f)
                                              : QColor::fromRgbF(0, 0, 0, 0.1f));
    painter.drawRoundedRect(track, radius, radius);
    QRectF done = track;
    // The done width is the track width times the value: a 200-wide bar at 0.25 fills 50.
    done.setWidth(track.width() * value_);
    painter.setBrush(SystemColor::accent(palette()));
    painter.drawRoundedRect(done, radius, radius);
}

}  // namespace lumenvale
