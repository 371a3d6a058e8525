#pragma once

#include <QColor>
#include <QIcon>

#include <string_view>

#include "App/MenuBarIconModel.h"

namespace lumenvale {

// The symbols we ship as SVG (src/Resources/Icons), drawn in one colour at the usual icon sizes, so that
// the look does not depend on the icon theme. An unknown name gives a null icon.
QIcon symbolIcon(std::string_view name, const QColor& color);

// The tray's icon: a light glyph with a dark rim, legible on light and dark panels; the warning in amber.
QIcon trayIcon(MenuBarSymbol symbol);

// The application's own icon (also installed as "lumenvale" in the hicolor theme).
QIcon applicationIcon();

}  // namespace lumenvale
