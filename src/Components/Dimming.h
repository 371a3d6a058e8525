#pragma once

class QWidget;

namespace lumenvale {

// Draws `widget` and everything in it at `opacity` (background included), fading there over `durationMs`
// with an ease-in-out curve. At full opacity nothing is left on the widget.
void setWidgetOpacity(QWidget* widget, double opacity, int durationMs = 0);

// The opacity `widget` is drawn at, or fading towards.
double widgetOpacity(const QWidget* widget);

}  // namespace lumenvale
