/*
 * Paints an arc turning over a faint full ring in a square of the constructor's size. A basic
 * timer runs only between show and hide. Every 80 ms it moves the angle on by 30 degrees and asks
 * for a repaint, so one turn takes twelve steps.
 */
#include "Components/ProgressSpinner.h"

#include <QPainter>
#include <QTimerEvent>

#include "Components/SystemColor.h"

namespace lumenvale {

ProgressSpinner::ProgressSpinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize ProgressSpinner::sizeHint() const {
    return {size_, size_};
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is an eighth of the size wide, at least 1.5, and the box is inset by it on every
    // side: a size of 16 gives a pen of 2 and a 12 × 12 box.
    const qreal width = std::max(1.5, size_ / 8.0);
    const QRectF box = QRectF(rect()).adjusted(width, width, -width, -width);
    QColor track = SystemColor::secondaryLabel(palette());
    track.setAlphaF(track.alphaF() * 0.3f);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(box);
    painter.setPen(QPen(SystemColor::secondaryLabel(palette()), width, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, -angle_ * 16, 100 * 16);
}

void ProgressSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId()) {
        angle_ = (angle_ + 30) % 360;
        update();
    }
}

void ProgressSpinner::showEvent(QShowEvent*) {
    timer_.start(80, this);
}

void ProgressSpinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

}  // namespace lumenvale
