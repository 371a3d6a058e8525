/*
 * Draws a spinning indeterminate indicator: a timer advances the current step and asks for a
 * repaint, and the paint fades each spoke by how far it trails that step. Showing the widget
 * starts the timer and hiding it stops it, so isAnimating follows visibility.
 */
#include "Components/ActivityIndicator.h"

#include <QPainter>

#include <cmath>

namespace lumenvale {

ActivityIndicator::ActivityIndicator(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    // Twelve steps of 80 ms make one full turn every 960 ms.
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

QSize ActivityIndicator::sizeHint() const {
    return {size_, size_};
}

void ActivityIndicator::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void ActivityIndicator::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = size_ / 2.0;
    const qreal inner = radius * 0.45;
    // A 20-pixel indicator draws 1.7-pixel strokes; below about 18 pixels the width stays 1.5.
    const qreal width = std::max(1.5, size_ * 0.085);
    QColor colour = palette().color(QPalette::WindowText);
    painter.translate(rect().center() + QPointF(0.5, 0.5));
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is the brightest; those behind it fade out.
        const int age = (step_ - i + kSpokes) % kSpokes;
        // Alpha falls linearly from 0.85 at age 0 to 0.25 at age 11.
        colour.setAlphaF(static_cast<float>(0.85 - 0.6 * age / (kSpokes - 1)));
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        // Subtracting a quarter turn puts spoke 0 at the top, and higher indices go clockwise
        // because y grows downward.
        const qreal angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Pulling the outer end in by half the pen width keeps the round cap inside the widget.
        painter.drawLine(direction * inner, direction * (radius - width / 2 - 0.5));
    }
}

}  // namespace lumenvale
