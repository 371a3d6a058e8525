/*
 * Fades a widget through a QGraphicsOpacityEffect, animated by a QVariantAnimation that is a named
 * child of the widget. The requested opacity is kept in a dynamic property. Repeat requests for
 * the same target therefore do nothing, and widgetOpacity reports the target rather than the value
 * mid-fade. A new target deletes any running animation and fades from the opacity currently drawn.
 */
#include "Components/Dimming.h"

#include <QGraphicsOpacityEffect>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace lumenvale {
namespace {

constexpr const char* kTargetProperty = "lumenvaleTargetOpacity";
constexpr const char* kAnimationName = "lumenvaleOpacityAnimation";

void apply(QWidget* widget, double opacity) {
    // At 1 or above the effect is removed instead of set, so a fully opaque widget carries no
    // effect.
    if (opacity >= 1.0) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

double current(const QWidget* widget) {
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

}  // namespace

void setWidgetOpacity(QWidget* widget, double opacity, int durationMs) {
    const QVariant target = widget->property(kTargetProperty);
    // A request for the target already set, or already being faded towards, returns here and
    // leaves a running fade alone.
    if (target.isValid() && target.toDouble() == opacity) {
        return;
    }
    widget->setProperty(kTargetProperty, opacity);
    // The old animation is deleted before its finished handler can apply the old target; when
    // there is none, findChild returns null and nothing is deleted.
    delete widget->findChild<QVariantAnimation*>(kAnimationName, Qt::FindDirectChildrenOnly);
    const double from = current(widget);
    // The change is applied at once with no duration, with nothing to change, or on a hidden
    // widget.
    if (durationMs <= 0 || from == opacity || !widget->isVisible()) {
        apply(widget, opacity);
        return;
    }
    auto* animation = new QVariantAnimation(widget);
    animation->setObjectName(kAnimationName);
    animation->setStartValue(from);
    animation->setEndValue(opacity);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [widget](const QVariant& value) { apply(widget, std::min(value.toDouble(), 0.999)); });
    QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, animation, opacity] {
        apply(widget, opacity);
        animation->deleteLater();
    });
    animation->start();
}

double widgetOpacity(const QWidget* widget) {
    const QVariant target = widget->property(kTargetProperty);
    return target.isValid() ? target.toDouble() : 1.0;
}

}  // namespace lumenvale
