#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/AppFeature.h"

namespace lumenvale {

// What choosing a row of the menu does.
enum class MenuCommand { none, openInputCaptureHelp, unlock, lock, cancelPendingLock, openSettings, quit };

enum class MenuRowKind { button, text, progress, divider };

enum class MenuRowColor { primary, secondary, red, orange };

// Every row the menu can show, top to bottom.
enum class MenuRowKey {
    permission,
    permissionDivider,
    unlock,
    autoUnlock,
    lockedDuration,
    lockPending,
    lockPendingProgress,
    cancelPendingLock,
    lockWhenReady,
    preparingVideoProgress,
    preparingVideo,
    lock,
    setupUnlockFirst,
    settingsDivider,
    settings,
    quitDivider,
    quit,
};

std::string_view name(MenuRowKey key);

// One row of the menu as the renderers draw it: the tray's menu and the window of the menu's actions.
struct MenuRow {
    MenuRowKey key = MenuRowKey::quit;
    MenuRowKind kind = MenuRowKind::button;
    bool visible = false;
    bool enabled = true;
    std::string text;
    std::string symbol;    // one of the icons we ship ("timer"); empty for none
    std::string shortcut;  // a portable key sequence ("Ctrl+Alt+Meta+L"); empty for none
    MenuRowColor color = MenuRowColor::primary;
    std::optional<double> progress;  // progress rows: 0…1
    MenuCommand command = MenuCommand::none;

    bool operator==(const MenuRow&) const = default;
};

void PrintTo(const MenuRow& row, std::ostream* out);

struct MenuBarContentInput {
    const AppFeature::State& state;
    // The input-capture permission as the menu counts it: the root's flag, or the live check when the
    // root has not caught up yet.
    bool hasPermission = false;
    // Rows whose window is not part of this build are not shown, so nothing dead is offered.
    bool settingsAvailable = false;
    bool unlockSheetAvailable = false;
    std::chrono::system_clock::time_point now;
};

// Every row in order, each with `visible` saying whether the menu shows it now. Texts are in the current
// interface language.
std::vector<MenuRow> menuBarContentRows(const MenuBarContentInput& input);

// Whole minutes and the seconds left over, through "time.format"; minutes are not capped at 59.
std::string formatDuration(double seconds);

// The key sequence of the lock items, the same as the global lock hotkey.
inline constexpr std::string_view kLockShortcut = "Ctrl+Alt+Meta+L";

}  // namespace lumenvale
