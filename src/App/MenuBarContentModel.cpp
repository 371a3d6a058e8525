/*
 * Builds the menu's rows as plain data from the root state and a few inputs, with no widgets
 * involved, so the tray menu and the menu window draw the same list. `menuBarContentRows` always
 * emits all seventeen rows in `MenuRowKey` order, and each row's `visible` flag says whether it
 * shows now. Most of those flags follow from exactly one of four exclusive phases: locked, pending
 * lock, generating, or idle. `name` and `PrintTo` give rows a readable one-line form, and
 * `formatDuration` makes the locked-for text.
 */
#include "App/MenuBarContentModel.h"

#include <cmath>
#include <cstdint>
#include <ostream>

#include "Services/LocalizationManager.h"

namespace lumenvale {

// A value outside the enumerators falls past the switch and is named "?".
std::string_view name(MenuRowKey key) {
    switch (key) {
        case MenuRowKey::permission:
            return "permission";
        case MenuRowKey::permissionDivider:
            return "permissionDivider";
        case MenuRowKey::unlock:
            return "unlock";
        case MenuRowKey::autoUnlock:
            return "autoUnlock";
        case MenuRowKey::lockedDuration:
            return "lockedDuration";
        case MenuRowKey::lockPending:
            return "lockPending";
        case MenuRowKey::lockPendingProgress:
            return "lockPendingProgress";
        case MenuRowKey::cancelPendingLock:
            return "cancelPendingLock";
        case MenuRowKey::lockWhenReady:
            return "lockWhenReady";
        case MenuRowKey::preparingVideoProgress:
            return "preparingVideoProgress";
        case MenuRowKey::preparingVideo:
            return "preparingVideo";
        case MenuRowKey::lock:
            return "lock";
        case MenuRowKey::setupUnlockFirst:
            return "setupUnlockFirst";
        case MenuRowKey::settingsDivider:
            return "settingsDivider";
        case MenuRowKey::settings:
            return "settings";
        case MenuRowKey::quitDivider:
            return "quitDivider";
        case MenuRowKey::quit:
            return "quit";
    }
    return "?";
}

// The key's name comes first, then markers only for the non-default hidden and disabled states,
// then the quoted text and any shortcut, as in: lock (disabled) "…" [Ctrl+Alt+Meta+L].
void PrintTo(const MenuRow& row, std::ostream* out) {
    *out << name(row.key) << (row.visible ? "" : " (hidden)") << (row.enabled ? "" : " (disabled)") << " \""
         << row.text << "\"";
    if (!row.shortcut.empty()) {
        *out << " [" << row.shortcut << "]";
    }
}

std::string formatDuration(double seconds) {
    // Truncating first drops the fraction, and minutes are not wrapped at 60: 125.9 gives 2 and 5,
    // while 3725 gives 62 and 5.
    const auto whole = static_cast<std::int64_t>(std::trunc(seconds));
    return localizedFormat("time.format", whole / 60, whole % 60);
}

std::vector<MenuRow> menuBarContentRows(const MenuBarContentInput& input) {
    const AppFeature::State& state = input.state;
    const bool locked = state.isLocked;
    // The phases are exclusive in priority order. Locked beats a pending lock, which beats a
    // running generation, and idle is none of them. A locked state that still has a generation
    // flagged therefore shows only the locked rows.
    const bool pending = !locked && state.pendingLockAfterGeneration;
    const bool generating = !locked && !pending && state.isGeneratingReversedVideo;
    const bool idle = !locked && !pending && !generating;
    // Read once, because it decides both whether the auto-unlock row shows and its text.
    const auto remainingText = state.autoUnlockRemainingText();

    // Each row starts from MenuRow's defaults (enabled, primary colour, no command), so below only
    // the fields that differ are set.
    auto row = [](MenuRowKey key, MenuRowKind kind, bool visible) {
        MenuRow made;
        made.key = key;
        made.kind = kind;
        made.visible = visible;
        return made;
    };

    std::vector<MenuRow> rows;
    // Seventeen is the number of MenuRowKey values, and each one is pushed below whatever its
    // visibility.
    rows.reserve(17);

    // The warning and its divider show only while input cannot be captured, at the top of the
    // menu.
    MenuRow permission = row(MenuRowKey::permission, MenuRowKind::button, !input.hasPermission);
    permission.text = localized("menu.permission.openSettings");
    permission.symbol = "exclamationmark.triangle.fill";
    permission.command = MenuCommand::openInputCaptureHelp;
    rows.push_back(permission);
    rows.push_back(row(MenuRowKey::permissionDivider, MenuRowKind::divider, !input.hasPermission));

    // Unlock also needs the sheet's content, since without it choosing the item would have nothing
    // to open.
    MenuRow unlock = row(MenuRowKey::unlock, MenuRowKind::button, locked && input.unlockSheetAvailable);
    unlock.text = localized("menu.unlock");
    unlock.command = MenuCommand::unlock;
    rows.push_back(unlock);

    MenuRow autoUnlock = row(MenuRowKey::autoUnlock, MenuRowKind::text, locked && remainingText.has_value());
    if (remainingText) {
        autoUnlock.text = localizedFormat("menu.autoUnlockIn", *remainingText);
    }
    autoUnlock.symbol = "timer";
    // Red covers both an unknown remaining time and the last minute: 45 seconds left is red, 90 is
    // orange. The colour is set even while the row is hidden.
    autoUnlock.color =
        !state.remainingTime || *state.remainingTime < 60 ? MenuRowColor::red : MenuRowColor::orange;
    rows.push_back(autoUnlock);

    MenuRow lockedDuration =
        row(MenuRowKey::lockedDuration, MenuRowKind::text, locked && state.settings.showTimer);
    // The duration is read and formatted only for a shown row; a hidden one keeps empty text.
    if (lockedDuration.visible) {
        lockedDuration.text =
            localizedFormat("menu.locked_duration", formatDuration(state.lockedDuration(input.now)));
    }
    lockedDuration.color = MenuRowColor::secondary;
    rows.push_back(lockedDuration);

    // The pending phase shows the generation's progress together with a way to cancel the waiting
    // lock.
    MenuRow lockPending = row(MenuRowKey::lockPending, MenuRowKind::text, pending);
    lockPending.text = localized("menu.lockPending");
    lockPending.symbol = "hourglass";
    lockPending.color = MenuRowColor::secondary;
    rows.push_back(lockPending);
    MenuRow pendingProgress = row(MenuRowKey::lockPendingProgress, MenuRowKind::progress, pending);
    pendingProgress.progress = state.reversedVideoProgress;
    rows.push_back(pendingProgress);
    MenuRow cancelPending = row(MenuRowKey::cancelPendingLock, MenuRowKind::button, pending);
    cancelPending.text = localized("menu.cancelPendingLock");
    cancelPending.color = MenuRowColor::secondary;
    cancelPending.command = MenuCommand::cancelPendingLock;
    rows.push_back(cancelPending);

    // While generating, the lock item keeps the same shortcut and command, so asking for a lock is
    // the same action in either phase.
    MenuRow lockWhenReady = row(MenuRowKey::lockWhenReady, MenuRowKind::button, generating);
    lockWhenReady.text = localized("menu.lockWhenReady");
    lockWhenReady.symbol = "lock.badge.clock";
    lockWhenReady.shortcut = std::string(kLockShortcut);
    lockWhenReady.command = MenuCommand::lock;
    rows.push_back(lockWhenReady);
    MenuRow preparingProgress = row(MenuRowKey::preparingVideoProgress, MenuRowKind::progress, generating);
    preparingProgress.progress = state.reversedVideoProgress;
    rows.push_back(preparingProgress);
    MenuRow preparing = row(MenuRowKey::preparingVideo, MenuRowKind::text, generating);
    preparing.text = localized("menu.preparingVideo");
    preparing.color = MenuRowColor::secondary;
    rows.push_back(preparing);

    // Without the permission the item stays enabled and leads to the help on X11 sessions.
    MenuRow lock = row(MenuRowKey::lock, MenuRowKind::button, idle);
    lock.text = localized("menu.lock");
    lock.shortcut = std::string(kLockShortcut);
    // With the permission, canLock alone decides: hasPermission true with canLock false gives a
    // disabled item.
    lock.enabled = !input.hasPermission || state.canLock();
    lock.command = input.hasPermission ? MenuCommand::lock : MenuCommand::openInputCaptureHelp;
    rows.push_back(lock);

    // The hint waits until the check of unlock methods has ended and found none configured, and it
    // never shows while locked.
    MenuRow setup = row(
        MenuRowKey::setupUnlockFirst, MenuRowKind::text,
        !locked && input.hasPermission && !state.hasConfiguredUnlockMethod && !state.isCheckingUnlockMethods);
    setup.text = localized("menu.setupUnlockFirst");
    setup.color = MenuRowColor::secondary;
    rows.push_back(setup);

    // The settings divider always shows and the quit divider follows the Settings item. With or
    // without Settings, exactly one divider sits directly above Quit.
    rows.push_back(row(MenuRowKey::settingsDivider, MenuRowKind::divider, true));
    MenuRow settings = row(MenuRowKey::settings, MenuRowKind::button, input.settingsAvailable);
    settings.text = localized("menu.settings");
    settings.shortcut = "Ctrl+,";
    settings.command = MenuCommand::openSettings;
    rows.push_back(settings);
    rows.push_back(row(MenuRowKey::quitDivider, MenuRowKind::divider, input.settingsAvailable));

    MenuRow quit = row(MenuRowKey::quit, MenuRowKind::button, true);
    quit.text = localized("menu.quit");
    quit.shortcut = "Ctrl+Q";
    quit.command = MenuCommand::quit;
    rows.push_back(quit);
    return rows;
}

}  // namespace lumenvale
