/*
 * Each named colour returns one of two fixed RGB values, chosen by whether Color::isDark judges
 * the palette dark. Secondary text and accent are taken from the palette itself. Because each is a
 * function of a palette, it fits ColorFunction and is worked out again on every paint.
 */
#include "Components/SystemColor.h"

#include "Components/StyleTokens.h"

namespace lumenvale {
namespace {

// Nothing is cached, so a palette switched between light and dark shows in the next call.
QColor pick(const QPalette& palette, QColor light, QColor dark) {
    return Color::isDark(palette) ? dark : light;
}

}  // namespace

QColor SystemColor::red(const QPalette& p) {
    return pick(p, QColor(255, 59, 48), QColor(255, 69, 58));
}

QColor SystemColor::orange(const QPalette& p) {
    return pick(p, QColor(255, 149, 0), QColor(255, 159, 10));
}

QColor SystemColor::orangeText(const QPalette& p) {
    return pick(p, QColor(168, 80, 0), QColor(255, 179, 64));
}

QColor SystemColor::yellow(const QPalette& p) {
    return pick(p, QColor(255, 204, 0), QColor(255, 214, 10));
}

QColor SystemColor::green(const QPalette& p) {
    return pick(p, QColor(40, 205, 65), QColor(50, 215, 75));
}

QColor SystemColor::blue(const QPalette& p) {
    return pick(p, QColor(0, 122, 255), QColor(10, 132, 255));
}

QColor SystemColor::purple(const QPalette& p) {
    return pick(p, QColor(175, 82, 222), QColor(191, 90, 242));
}

QColor SystemColor::gray(const QPalette& p) {
    return pick(p, QColor(142, 142, 147), QColor(152, 152, 157));
}

QColor SystemColor::secondaryLabel(const QPalette& p) {
    QColor text = p.color(QPalette::WindowText);
    // The alpha replaces whatever the window text had: 0.55 on a dark palette, 0.5 on a light one.
    text.setAlphaF(Color::isDark(p) ? 0.55f : 0.5f);
    return text;
}

QColor SystemColor::accent(const QPalette& p) {
    return p.color(QPalette::Highlight);
}

}  // namespace lumenvale
