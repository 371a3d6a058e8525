/*
 * Turns a row's abstract colour and progress into what Qt draws. Red and orange get concrete
 * colours chosen by whether the palette is dark, secondary and primary come from the palette's
 * text colours, icons are tinted through `symbolIcon`, and progress becomes a bar of text.
 */
#include "App/MenuRowStyle.h"

#include <algorithm>
#include <cmath>

#include "App/SymbolIcons.h"

namespace lumenvale {

QColor menuRowColor(MenuRowColor color, const QPalette& palette) {
    // A window colour with lightness below 128 on the 0–255 scale counts as a dark palette.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    switch (color) {
        case MenuRowColor::red:
            return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
        case MenuRowColor::orange:
            return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
        case MenuRowColor::secondary:
            // Secondary takes the palette's disabled text colour, so it follows the theme.
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        case MenuRowColor::primary:
            break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QIcon menuRowIcon(const MenuRow& row, const QPalette& palette) {
    if (row.symbol.empty()) {
        return {};
    }
    // The warning keeps its own amber; the rest take the row's colour.
    const QColor color =
        row.key == MenuRowKey::permission ? QColor(0xff, 0xb0, 0x20) : menuRowColor(row.color, palette);
    return symbolIcon(row.symbol, color);
}

QString progressBarText(double progress) {
    constexpr int kCells = 15;  // about 150 points at menu text size
    // Non-finite progress counts as 0 and the rest is clamped, so the cells always total 15. For
    // example 0.5 gives lround(7.5) = 8 heavy cells and 7 light ones.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    const int done = static_cast<int>(std::lround(clamped * kCells));
    return QString(done, QChar(0x2501)) + QString(kCells - done, QChar(0x2500));
}

}  // namespace lumenvale
