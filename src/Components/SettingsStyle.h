#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace lumenvale {

// The settings page's row fonts and card colours, beside the shared tokens of StyleTokens.h.
struct SettingsStyle {
    static QFont rowTitle();       // 14, medium: row titles
    static QFont sectionHeader();  // 13, semibold: section headers

    static QColor controlFill(const QPalette& palette);    // white 7 % in dark, the base colour in light
    static QColor controlBorder(const QPalette& palette);  // white 6 % in dark, black 12 % in light
    static QColor separator(const QPalette& palette);      // the line between a card's rows
};

}  // namespace lumenvale
