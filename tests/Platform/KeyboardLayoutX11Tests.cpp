#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include "Platform/EventTapX11Support.h"
#include "Platform/X11/CarbonHotkeyManager.h"
#include "Platform/X11/EventTapManager.h"
#include "Services/AppNotifications.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using testing::LogCapture;
using testing::Probe;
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
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments);
}

QString withHotkeyModifiers(const char* key) {
    return QStringLiteral("ctrl+alt+super+") + QLatin1String(key);
}

class KeyboardLayoutX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
        ASSERT_TRUE(probe.ok());
        ASSERT_EQ(xdotool({"mousemove", "250", "250"}), 0);
        settle(100);
    }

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

    testing::ManagerFixture fixture;
    Probe probe;  // another application has the focus
};

TEST_F(KeyboardLayoutX11, BothHotkeysStayOnTheirKeyPositionsInEveryLayout) {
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

TEST_F(KeyboardLayoutX11, ALayoutChangeWhileLockedMovesNeitherHotkey) {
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

}  // namespace
}  // namespace lumenvale
