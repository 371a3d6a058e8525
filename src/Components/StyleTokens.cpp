#include "Components/StyleTokens.h"

#include <QApplication>

namespace lumenvale {

QFont Font::system(qreal designSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    constexpr qreal kBodySize = 13.0;
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * designSize / kBodySize);
    } else {
        font.setPixelSize(qRound(font.pixelSize() * designSize / kBodySize));
    }
    font.setWeight(weight);
    return font;
}

QFont Font::bodyText() {
    return system(13);
}

QFont Font::buttonLabel() {
    return system(13, QFont::Medium);
}

QFont Font::descriptionText() {
    return system(12);
}

QFont Font::headerTitle() {
    return system(16, QFont::DemiBold);
}

QFont Font::rowTitle() {
    return system(14, QFont::Medium);
}

QFont Font::sheetTitle() {
    return system(18, QFont::DemiBold);
}

bool Color::isDark(const QPalette& palette) {
    return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness();
}

QColor Color::subtleFill(const QPalette& palette) {
    return isDark(palette) ? QColor::fromRgbF(1, 1, 1, 0.06f) : QColor::fromRgbF(0, 0, 0, 0.05f);
}

QColor Color::windowBackground(const QPalette& palette) {
    return isDark(palette) ? QColor(45, 45, 45) : palette.color(QPalette::Window);
}

}  // namespace lumenvale
