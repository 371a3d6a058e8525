#pragma once

#include <QColor>
#include <QPalette>

namespace lumenvale {

// The standard named colours the views use for meaning (errors red, success green, warnings orange), each
// with a light and a dark value chosen from the palette being painted with.
struct SystemColor {
    static QColor red(const QPalette& palette);
    static QColor orange(const QPalette& palette);
    // Orange for warning text: darker in the light look and lighter in the dark one than `orange`, so that
    // small text reads at a contrast of 4.5:1 or more on a card and on a warning's tinted box.
    static QColor orangeText(const QPalette& palette);
    static QColor yellow(const QPalette& palette);
    static QColor green(const QPalette& palette);
    static QColor blue(const QPalette& palette);
    static QColor purple(const QPalette& palette);
    static QColor gray(const QPalette& palette);
    // Secondary text: the window text at reduced strength.
    static QColor secondaryLabel(const QPalette& palette);
    // The desktop's accent (selection) colour.
    static QColor accent(const QPalette& palette);
};

// A colour worked out from the palette at paint time.
using ColorFunction = QColor (*)(const QPalette&);

// `color` at the opacity `alpha` (0 to 1), such as a named colour toned down for what is off or empty.
inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

}  // namespace lumenvale
