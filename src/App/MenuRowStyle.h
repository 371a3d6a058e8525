#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

#include "App/MenuBarContentModel.h"

namespace lumenvale {

// How the renderers of the menu draw a row's colour and progress, in light and dark palettes.
QColor menuRowColor(MenuRowColor color, const QPalette& palette);

// The row's symbol in the row's colour; null when the row has none.
QIcon menuRowIcon(const MenuRow& row, const QPalette& palette);

// A progress bar as text, for menus that a panel draws from our exported items (they show text only).
QString progressBarText(double progress);

}  // namespace lumenvale
