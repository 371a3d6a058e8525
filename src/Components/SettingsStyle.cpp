/*
 * Fonts come from Font::system, scaled against a 13-point body. Each colour picks its dark or
 * light value through Color::isDark, which compares the palette's text and window lightness.
 */
#include "Components/SettingsStyle.h"

#include "Components/StyleTokens.h"

namespace lumenvale {

QFont SettingsStyle::rowTitle() {
    return Font::system(14, QFont::Medium);
}

QFont SettingsStyle::sectionHeader() {
    return Font::system(13, QFont::DemiBold);
}

QColor SettingsStyle::controlFill(const QPalette& palette) {
    return Color::isDark(palette) ? QColor::fromRgbF(1, 1, 1, 0.07f) : palette.color(QPalette::Base);
}

QColor SettingsStyle::controlBorder(const QPalette& palette) {
    return Color::isDark(palette) ? QColor::fromRgbF(1, 1, 1, 0.06f) : QColor::fromRgbF(0, 0, 0, 0.12f);
}

QColor SettingsStyle::separator(const QPalette& palette) {
    return Color::isDark(palette) ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.1f);
}

}  // namespace lumenvale
