#include <QGuiApplication>

#include <gtest/gtest.h>

#include "App/AppFeatureTestSupport.h"
#include "Platform/EventTapX11Support.h"
#include "Platform/LiveRuntime.h"
#include "Platform/X11/CarbonHotkeyManager.h"
#include "Platform/X11/EventTapManager.h"
#include "Platform/X11/LiveInputClients.h"
#include "Services/AppNotifications.h"
#include "Services/LocalizationManager.h"
#include "support/BoundedProcess.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using testing::LogCapture;
using testing::settle;
using testing::xdotool;

// Layouts that put other characters on the U and L keys: what those two positions type in each.
struct Layout {
    const char* name;
    const char* atU;
    const char* atL;
};
constexpr Layout kLayouts[] = {
    {"dvorak", "g", "n"}, {"ru", "Cyrillic_ghe", "Cyrillic_de"},  // no Latin letters at all
};

// setxkbmap loads a new keyboard map; clients using XKB learn of it by XKB events only.
int setxkbmap(const QStringList& arguments) {
    return testing::runToEnd(QStringLiteral("setxkbmap"), arguments);
}

QString withHotkeyModifiers(const char* key) {
    return QStringLiteral("ctrl+alt+super+") + QLatin1String(key);
}

class KeyboardX11 : public testing::EventTapX11Test {
protected:
    // Presses the emergency hotkey's key three times with its modifiers while a manager blocks, and
    // answers whether that posted the emergency unlock.
    bool emergencyUnlocks(const char* key) {
        int posted = 0;
        ObserverToken observer =
            fixture.notifications->addObserver(notifications::emergencyUnlockTriggered, [&] { ++posted; });
        const QString press = withHotkeyModifiers(key);
        EXPECT_EQ(xdotool({"key", "--delay", "40", press, press, press}), 0);
        return QTest::qWaitFor([&] { return posted == 1; }, 3000);
    }
};

TEST_F(KeyboardX11, BothHotkeysStayOnTheirKeyPositionsInEveryLayout) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        ASSERT_EQ(setxkbmap({QLatin1String(layout.name)}), 0);
        settle(200);

        LogCapture logs;
        CarbonHotkeyManager hotkey;
        int locks = 0;
        hotkey.registerLockHotkey([&] { ++locks; });
        EXPECT_TRUE(hotkey.isLockHotkeyRegistered()) << logs;
        ASSERT_EQ(xdotool({"key", withHotkeyModifiers(layout.atL)}), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return locks == 1; }, 3000)) << "the lock hotkey at the L position";
        hotkey.unregisterAllHotkeys();

        EventTapManager manager(fixture.dependencies());
        ASSERT_TRUE(fixture.start(manager).ok());
        EXPECT_TRUE(emergencyUnlocks(layout.atU)) << "the emergency hotkey at the U position";
        manager.stopBlocking();
    }
}

TEST_F(KeyboardX11, ALayoutChangeWhileLockedMovesNeitherHotkey) {
    LogCapture logs;
    CarbonHotkeyManager hotkey;
    int locks = 0;
    hotkey.registerLockHotkey([&] { ++locks; });
    EventTapManager manager(fixture.dependencies());
    ASSERT_TRUE(fixture.start(manager).ok());

    ASSERT_EQ(setxkbmap({QStringLiteral("ru")}), 0);
    settle();
    EXPECT_TRUE(emergencyUnlocks("Cyrillic_ghe"));
    manager.stopBlocking();

    // The lock hotkey was registered again for the new keyboard map and still sits at the L position.
    ASSERT_EQ(xdotool({"key", withHotkeyModifiers("Cyrillic_de")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return locks == 1; }, 3000));
    EXPECT_TRUE(hotkey.isLockHotkeyRegistered());
    EXPECT_FALSE(logs.contains(FileLogLevel::error, "")) << logs;
}

TEST_F(KeyboardX11, QuickRealPressesEachCountAndAHeldKeyCountsOnce) {
    LogCapture logs;
    EventTapManager manager(fixture.dependencies());
    int posted = 0;
    ObserverToken observer =
        fixture.notifications->addObserver(notifications::emergencyUnlockTriggered, [&] { ++posted; });
    ASSERT_TRUE(fixture.start(manager).ok());

    // Held long enough for the server to repeat it: one press.
    ASSERT_EQ(xdotool({"keydown", "ctrl+alt+super+u", "sleep", "1.2", "keyup", "ctrl+alt+super+u"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return logs.contains("1/3"); }, 3000)) << logs;
    settle();
    EXPECT_EQ(manager.emergency().presses().size(), 1u) << logs;
    manager.updateEmergencyConfig(EmergencyHotkeyConfig{});

    // Three presses 20 ms apart, each release right before the next press (in the same millisecond, as a
    // quick typist's are): three presses.
    ASSERT_EQ(xdotool({"keydown", "--delay",
                       "0",       "ctrl+alt+super",
                       "keydown", "--delay",
                       "0",       "u",
                       "sleep",   "0.02",
                       "keyup",   "--delay",
                       "0",       "u",
                       "keydown", "--delay",
                       "0",       "u",
                       "sleep",   "0.02",
                       "keyup",   "--delay",
                       "0",       "u",
                       "keydown", "--delay",
                       "0",       "u",
                       "sleep",   "0.02",
                       "keyup",   "--delay",
                       "0",       "u",
                       "keyup",   "--delay",
                       "0",       "ctrl+alt+super"}),
              0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted == 1; }, 3000)) << logs;
    manager.stopBlocking();
}

TEST_F(KeyboardX11, KeysThatBreakGrabsRefuseTheLockAndAreReportedWhenTheyComeDuringOne) {
    registerLiveRuntimeDependencies(std::make_shared<QtMainExecutor>());
    const InputCaptureClient live = liveInputCaptureClient();
    EXPECT_FALSE(live.keyboardCanBreakGrabs()) << "the standard map has none";

    // The option that makes Ctrl+Alt+KP_Divide end every grab and Ctrl+Alt+KP_Multiply close the grabbing
    // client's connection.
    ASSERT_EQ(setxkbmap({QStringLiteral("-option"), QStringLiteral("grab:break_actions")}), 0);
    EXPECT_TRUE(live.keyboardCanBreakGrabs());
    {
        LogCapture logs;
        auto app = testing::makeAppTestStore(
            {.fakes = [](testing::AppFeatureFakes& f) { f.keychain->items["pin"] = "1234"; },
             .state =
                 [](AppFeature::State& s) {
                     s.hasAccessibilityPermission = true;
                     s.hasConfiguredUnlockMethod = true;
                     s.isCheckingUnlockMethods = false;
                 },
             .dependencies =
                 [&](DependencyValues& d) {
                     d.set<InputCaptureClientKey>(live);
                 }});
        app->send(AppFeature::lockRequested{}, [](AppFeature::State& s) {
            s.alert =
                AlertState<AppFeature::AlertAction>{"grabBreakingKeys",
                                                    localized("error.lock_failed"),
                                                    {{localized("alert.quit_locked.ok"), ButtonRole::cancel,
                                                      AppFeature::AlertAction::dismissError}},
                                                    localized("error.grab_break_actions")};
        });
    }
    EventTapManager manager(fixture.dependencies());
    auto refused = fixture.start(manager);
    ASSERT_FALSE(refused.ok()) << "the input capture itself refuses too";
    EXPECT_EQ(refused.error().kind, EventTapError::Kind::grabBreakingKeys);
    EXPECT_FALSE(manager.isBlocking());

    // Without the option the lock goes ahead; the option loaded while it runs can only be reported.
    ASSERT_EQ(setxkbmap({QStringLiteral("-option"), QString(), QStringLiteral("us")}), 0);
    EXPECT_FALSE(live.keyboardCanBreakGrabs());
    LogCapture logs;
    ASSERT_TRUE(fixture.start(manager).ok());
    ASSERT_EQ(setxkbmap({QStringLiteral("-option"), QStringLiteral("grab:break_actions")}), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return logs.contains(FileLogLevel::error, "grab:break_actions"); }, 3000))
        << logs;
    settle();
    EXPECT_EQ(logs.lines().size(), 1u) << "one line for one new map: " << logs;
    EXPECT_TRUE(manager.isBlocking());
    manager.stopBlocking();
}

}  // namespace
}  // namespace lumenvale
