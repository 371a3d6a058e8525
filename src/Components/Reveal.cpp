/*
 * Changes a widget's visibility at once and, only when a hidden widget is shown with a positive
 * duration, fades it in, optionally opening its height from 0. The running animation is a child of
 * the widget found by its object name, so each call first stops and deletes it and undoes its
 * effect before it changes visibility.
 */
#include "Components/Reveal.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

namespace lumenvale {
namespace {

constexpr const char* kAnimationName = "lumenvaleRevealAnimation";

// Undoes what an animation set up: the opacity effect is removed and the height cap lifted.
void finish(QWidget* widget) {
    widget->setGraphicsEffect(nullptr);
    widget->setMaximumHeight(QWIDGETSIZE_MAX);
}

}  // namespace

void setRevealed(QWidget* widget, bool shown, Reveal reveal, int durationMs) {
    if (auto* running = widget->findChild<QVariantAnimation*>(kAnimationName, Qt::FindDirectChildrenOnly)) {
        running->stop();
        delete running;
        finish(widget);
    }
    const bool wasShown = !widget->isHidden();
    widget->setVisible(shown);
    if (!shown || wasShown || durationMs <= 0) {
        return;
    }
    auto* opacity = new QGraphicsOpacityEffect(widget);
    opacity->setOpacity(0);
    widget->setGraphicsEffect(opacity);
    // Read before the cap of 0 is set, so the slide knows what height to open to: with a height of
    // 40 the cap is 20 at t = 0.5.
    const int fullHeight = widget->sizeHint().height();
    if (reveal == Reveal::fadeAndSlideFromTop) {
        widget->setMaximumHeight(0);
    }
    auto* animation = new QVariantAnimation(widget);
    animation->setObjectName(kAnimationName);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [widget, opacity, reveal, fullHeight](const QVariant& value) {
                         const double t = value.toDouble();
                         opacity->setOpacity(t);
                         if (reveal == Reveal::fadeAndSlideFromTop) {
                             widget->setMaximumHeight(static_cast<int>(fullHeight * t + 0.5));
                         }
                     });
    QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, animation] {
        // The name is cleared so that a later call cannot find and delete an animation already
        // queued for deleteLater.
        animation->setObjectName(QString());
        finish(widget);
        animation->deleteLater();
    });
    animation->start();
}

}  // namespace lumenvale
