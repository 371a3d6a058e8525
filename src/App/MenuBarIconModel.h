#pragma once

#include <string_view>

namespace lumenvale {

// The tray icon's symbol: the lock state, or a warning while input cannot be captured.
enum class MenuBarSymbol { lockFill, lockOpen, warning };

// `hasPermission` counts as the menu counts it (the root's flag, or the live check).
MenuBarSymbol menuBarSymbol(bool hasPermission, bool isLocked);

// "lock.fill", "lock.open", "exclamationmark.triangle.fill": the names of the icons we ship.
std::string_view symbolName(MenuBarSymbol symbol);

}  // namespace lumenvale
