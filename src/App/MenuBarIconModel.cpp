/*
 * Maps the permission and lock state to a tray symbol, and each symbol to the name of its icon.
 */
#include "App/MenuBarIconModel.h"

namespace lumenvale {

MenuBarSymbol menuBarSymbol(bool hasPermission, bool isLocked) {
    // A missing permission wins over the lock state, so a locked session without it still shows
    // the warning.
    if (!hasPermission) {
        return MenuBarSymbol::warning;
    }
    return isLocked ? MenuBarSymbol::lockFill : MenuBarSymbol::lockOpen;
}

std::string_view symbolName(MenuBarSymbol symbol) {
    switch (symbol) {
        case MenuBarSymbol::lockFill:
            return "lock.fill";
        case MenuBarSymbol::lockOpen:
            return "lock.open";
        case MenuBarSymbol::warning:
            return "exclamationmark.triangle.fill";
    }
    // A value outside the enumerators gets the unlocked icon.
    return "lock.open";
}

}  // namespace lumenvale
