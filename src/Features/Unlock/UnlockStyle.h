#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <QString>

#include <cstdint>

#include "Components/SystemColor.h"

namespace lumenvale {

class LocalizationManager;

// A colour of the palette being painted with, at an opacity, so that it follows light and dark.
struct Tint {
    ColorFunction color = nullptr;  // the window text when none
    double alpha = 1.0;

    QColor resolve(const QPalette& palette) const;
};

// White whatever the palette: the lock screen's card texts.
QColor whiteColor(const QPalette& palette);

// The lock screen's card sizes its texts in pixels, like the rest of the overlay.
QFont cardFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// The overlay's dark appearance, whatever the desktop's: white text on a dark window colour.
QPalette darkAppearance(const QPalette& base);

// The text of a dotted key, and of one with an integer placeholder, in the manager's language.
QString unlockText(const LocalizationManager& texts, const char* key);
QString unlockText(const LocalizationManager& texts, const char* key, std::int64_t number);

}  // namespace lumenvale
