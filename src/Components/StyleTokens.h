#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace lumenvale {

// The fonts the settings window and its sheets share. Each is the desktop's interface font, sized so that
// the 13-point body text is the desktop's own default size: a user who enlarges the desktop font
// enlarges all of them together.
struct Font {
    static QFont bodyText();         // 13, regular: text fields and running text
    static QFont buttonLabel();      // 13, medium: button labels
    static QFont descriptionText();  // 12, regular: descriptions and captions
    static QFont headerTitle();      // 16, semibold: the credential set-up header
    static QFont rowTitle();         // 14, medium: row and entry titles
    static QFont sheetTitle();       // 18, semibold: sheet titles and the success view

    // The interface font at a size of the design's 13-point scale, with `weight`.
    static QFont system(qreal designSize, QFont::Weight weight = QFont::Normal);
};

// Colours that follow the desktop's light or dark appearance. They take the palette being painted with,
// so a theme switch shows at the next paint.
struct Color {
    static QColor subtleFill(const QPalette& palette);  // white 6 % in dark, black 5 % in light
    static QColor windowBackground(
        const QPalette& palette);  // grey 45/255 in dark, the window colour in light

    // Whether `palette` looks dark rather than light: its window text is lighter than its window.
    static bool isDark(const QPalette& palette);
};

}  // namespace lumenvale
