/*
 * Tests the functions that build the tray menu's rows from the root state: menuBarContentRows,
 * formatDuration and the icon's symbol choice. Each call gets the state, a permission flag, two
 * flags for windows in the build, and a fixed now. Rows come back one per MenuRowKey in menu
 * order, hidden ones included, each with its visibility, enablement, text, shortcut, command,
 * colour and progress. The helpers build ready and locked states and flatten the visible rows into
 * one string each, so a case can list the whole menu. English is set before every test because row
 * texts follow the interface language.
 */
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/MenuBarContentModel.h"
#include "App/MenuBarIconModel.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// A fixed instant, so durations measured from it are exact.
const auto kNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + 9h;

class MenuBarContentModel : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setCurrentLanguage(AppLanguage::english); }
};

// A state from which a lock may start: permission granted, a PIN configured, the check done.
AppFeature::State readyState() {
    AppFeature::State s;
    s.hasAccessibilityPermission = true;
    s.hasConfiguredUnlockMethod = true;
    s.isCheckingUnlockMethods = false;
    return s;
}

AppFeature::State lockedState(std::optional<double> remaining, bool showTimer,
                              std::chrono::seconds lockedFor) {
    AppFeature::State s = readyState();
    s.isLocked = true;
    // The start sits lockedFor before kNow, so the "Locked for" row shows lockedFor itself: 3725 s
    // reads 62:05.
    s.lockStartTime = kNow - lockedFor;
    // An empty remaining time means no duration, so no auto-unlock row is shown.
    s.remainingTime = remaining;
    s.settings.showTimer = showTimer;
    return s;
}

// The shown rows, one line each: key, "off" when disabled, text, shortcut.
std::vector<std::string> shown(const std::vector<MenuRow>& rows) {
    std::vector<std::string> lines;
    for (const MenuRow& row : rows) {
        if (!row.visible) {
            continue;
        }
        // Each line begins with the key's name; " off", the quoted text and the bracketed shortcut
        // follow only when present, e.g. lock off "Lock Screen" [Ctrl+Alt+Meta+L].
        std::string line(name(row.key));
        if (!row.enabled) {
            line += " off";
        }
        if (!row.text.empty()) {
            line += " \"" + row.text + "\"";
        }
        if (!row.shortcut.empty()) {
            line += " [" + row.shortcut + "]";
        }
        lines.push_back(line);
    }
    return lines;
}

const MenuRow& rowOf(const std::vector<MenuRow>& rows, MenuRowKey key) {
    for (const MenuRow& row : rows) {
        if (row.key == key) {
            return row;
        }
    }
    // A missing key fails the test and falls back to the first row so the caller still gets a
    // reference.
    ADD_FAILURE() << "no row " << name(key);
    return rows.front();
}

TEST_F(MenuBarContentModel, RowsFollowTheStateInTheirOrder) {
    const std::string lock = "lock \"Lock Screen\" [Ctrl+Alt+Meta+L]";
    const std::string tail[] = {"settingsDivider", "settings \"Settings…\" [Ctrl+,]", "quitDivider",
                                "quit \"Quit Lumenvale\" [Ctrl+Q]"};
    // Every case ends with the same four tail rows, so withTail appends them after the case's own
    // head rows.
    auto withTail = [&](std::vector<std::string> head) {
        head.insert(head.end(), std::begin(tail), std::end(tail));
        return head;
    };
    struct Case {
        const char* name;
        std::function<AppFeature::State()> state;
        bool hasPermission;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"unlocked and ready", readyState, true, withTail({lock})},
        {"unlock methods still being checked",
         [] {
             auto s = readyState();
             s.isCheckingUnlockMethods = true;
             s.hasConfiguredUnlockMethod = false;
             return s;
         },
         true, withTail({"lock off \"Lock Screen\" [Ctrl+Alt+Meta+L]"})},
        {"no unlock method",
         [] {
             auto s = readyState();
             s.hasConfiguredUnlockMethod = false;
             return s;
         },
         true,
         withTail({"lock off \"Lock Screen\" [Ctrl+Alt+Meta+L]",
                   "setupUnlockFirst \"Set up an unlock method in Settings first\""})},
        {"no permission: the warning heads the menu, Lock stays enabled, no set-up hint",
         [] {
             auto s = readyState();
             s.hasAccessibilityPermission = false;
             s.hasConfiguredUnlockMethod = false;
             return s;
         },
         false, withTail({"permission \"X11 Session Required…\"", "permissionDivider", lock})},
        {"locked with a duration and the timer", [] { return lockedState(125.0, true, 3725s); }, true,
         withTail({"unlock \"Unlock\"", "autoUnlock \"Auto-unlock in 02:05\"",
                   "lockedDuration \"Locked for 62:05\""})},
        {"locked with the timer and no duration", [] { return lockedState(std::nullopt, true, 59s); }, true,
         withTail({"unlock \"Unlock\"", "lockedDuration \"Locked for 00:59\""})},
        {"locked with neither: Unlock is all the lock part shows",
         [] { return lockedState(std::nullopt, false, 10s); }, true, withTail({"unlock \"Unlock\""})},
        {"locked without permission keeps the warning",
         [] {
             // Without permission the warning still heads the menu above Unlock while locked.
             auto s = lockedState(std::nullopt, false, 10s);
             s.hasAccessibilityPermission = false;
             return s;
         },
         false, withTail({"permission \"X11 Session Required…\"", "permissionDivider", "unlock \"Unlock\""})},
        {"a lock waiting for the video",
         [] {
             auto s = readyState();
             // With a lock pending on the video, the pending rows take the Lock row's place; the
             // progress row has no text.
             s.isGeneratingReversedVideo = true;
             s.pendingLockAfterGeneration = true;
             s.reversedVideoProgress = 0.4;
             return s;
         },
         true,
         withTail({"lockPending \"Locking when the video is ready…\"", "lockPendingProgress",
                   "cancelPendingLock \"Cancel Lock\""})},
        {"generating the video without a pending lock",
         [] {
             auto s = readyState();
             // Without a pending lock the Lock row becomes Lock When Ready and keeps the hotkey.
             s.isGeneratingReversedVideo = true;
             return s;
         },
         true,
         withTail({"lockWhenReady \"Lock When Ready\" [Ctrl+Alt+Meta+L]", "preparingVideoProgress",
                   "preparingVideo \"Preparing video…\""})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppFeature::State state = c.state();
        // The permission flag is passed beside the state; each case keeps it equal to the state's
        // hasAccessibilityPermission.
        const auto rows = menuBarContentRows({state, c.hasPermission, true, true, kNow});
        EXPECT_EQ(shown(rows), c.expected);
    }
}

TEST_F(MenuBarContentModel, EveryRowIsListedOnceInTheMenusOrderShownOrNot) {
    const AppFeature::State state = readyState();
    const auto rows = menuBarContentRows({state, true, true, true, kNow});
    // One row for every MenuRowKey from the first through quit, the last key, each at the index of
    // its own key.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(MenuRowKey::quit) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].key, static_cast<MenuRowKey>(i));
    }
}

TEST_F(MenuBarContentModel, RowsOfWindowsThatAreNotInTheBuildAreHidden) {
    const AppFeature::State locked = lockedState(std::nullopt, false, 10s);
    // With both window flags false, the locked menu hides Unlock and Settings, leaving the
    // settings divider and Quit.
    const auto rows = menuBarContentRows({locked, true, false, false, kNow});
    EXPECT_EQ(shown(rows), (std::vector<std::string>{"settingsDivider", "quit \"Quit Lumenvale\" [Ctrl+Q]"}));
}

TEST_F(MenuBarContentModel, TheAutoUnlockRowTurnsFromOrangeToRedBelowOneMinute) {
    struct Case {
        double remaining;
        const char* text;
        MenuRowColor color;
    };
    // Worked through: 60.0 is still orange, 59.9 turns red and is truncated to 00:59, and 0.5 is
    // still shown as 00:00.
    const Case cases[] = {
        {3600.0, "Auto-unlock in 60:00", MenuRowColor::orange},
        {60.0, "Auto-unlock in 01:00", MenuRowColor::orange},
        {59.9, "Auto-unlock in 00:59", MenuRowColor::red},
        {59.0, "Auto-unlock in 00:59", MenuRowColor::red},
        {0.5, "Auto-unlock in 00:00", MenuRowColor::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        const AppFeature::State state = lockedState(c.remaining, false, 1s);
        const auto rows = menuBarContentRows({state, true, true, true, kNow});
        const MenuRow& row = rowOf(rows, MenuRowKey::autoUnlock);
        EXPECT_TRUE(row.visible);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.color, c.color);
        EXPECT_EQ(row.symbol, "timer");
    }
    // Exactly zero remaining hides the row.
    const AppFeature::State ended = lockedState(0.0, false, 1s);
    EXPECT_FALSE(rowOf(menuBarContentRows({ended, true, true, true, kNow}), MenuRowKey::autoUnlock).visible)
        << "nothing counts down at zero";
}

TEST_F(MenuBarContentModel, DurationsAreWholeMinutesAndSecondsWithoutACapOnMinutes) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "00:00"}, {59.9, "00:59"}, {60.0, "01:00"}, {3725.0, "62:05"}, {4530.7, "75:30"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(formatDuration(seconds), text) << seconds;
    }
}

TEST_F(MenuBarContentModel, WhatTheLockRowsDoAndTheirProgress) {
    AppFeature::State state = readyState();
    EXPECT_EQ(rowOf(menuBarContentRows({state, true, true, true, kNow}), MenuRowKey::lock).command,
              MenuCommand::lock);
    // Without permission the Lock row opens the input capture help instead of locking.
    EXPECT_EQ(rowOf(menuBarContentRows({state, false, true, true, kNow}), MenuRowKey::lock).command,
              MenuCommand::openInputCaptureHelp);

    state.isGeneratingReversedVideo = true;
    state.reversedVideoProgress = 0.25;
    auto rows = menuBarContentRows({state, true, true, true, kNow});
    // Lock When Ready issues the same lock command as the Lock row.
    EXPECT_EQ(rowOf(rows, MenuRowKey::lockWhenReady).command, MenuCommand::lock);
    // The progress row carries reversedVideoProgress as given.
    EXPECT_EQ(rowOf(rows, MenuRowKey::preparingVideoProgress).progress, 0.25);

    state.pendingLockAfterGeneration = true;
    rows = menuBarContentRows({state, true, true, true, kNow});
    EXPECT_EQ(rowOf(rows, MenuRowKey::cancelPendingLock).command, MenuCommand::cancelPendingLock);
    EXPECT_EQ(rowOf(rows, MenuRowKey::lockPendingProgress).progress, 0.25);
}

TEST_F(MenuBarContentModel, TextsFollowTheInterfaceLanguage) {
    const AppFeature::State state = lockedState(90.0, true, 75s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::french);
    const auto french = menuBarContentRows({state, true, true, true, kNow});
    // English is restored before the second build, so there is one build per language and later
    // code runs in English.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    const auto english = menuBarContentRows({state, true, true, true, kNow});
    for (MenuRowKey key :
         {MenuRowKey::unlock, MenuRowKey::autoUnlock, MenuRowKey::lockedDuration, MenuRowKey::quit}) {
        SCOPED_TRACE(std::string(name(key)));
        // Only checks that the texts differ and are not empty, not any particular wording.
        EXPECT_NE(rowOf(french, key).text, rowOf(english, key).text);
        EXPECT_FALSE(rowOf(french, key).text.empty());
    }
}

TEST(MenuBarIcon, SymbolFollowsPermissionThenLockState) {
    struct Case {
        bool hasPermission;
        bool isLocked;
        const char* symbol;
    };
    // Permission is checked first: without it the warning symbol shows whether locked or not.
    const Case cases[] = {
        {false, false, "exclamationmark.triangle.fill"},
        {false, true, "exclamationmark.triangle.fill"},
        {true, true, "lock.fill"},
        {true, false, "lock.open"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(symbolName(menuBarSymbol(c.hasPermission, c.isLocked)), c.symbol)
            << "permission " << c.hasPermission << ", locked " << c.isLocked;
    }
}

}  // namespace
}  // namespace lumenvale
