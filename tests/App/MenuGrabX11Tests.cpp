#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "App/MenuBarTestSupport.h"
#include "Platform/EventTapX11Support.h"
#include "Platform/X11/EventTapManager.h"
#include "Services/AppNotifications.h"

namespace lumenvale {
namespace {

using testing::Probe;
using testing::settle;
using testing::xdotool;

// A popup menu grabs the pointer and the keyboard on our own X connection, and releasing it ungrabs
// whatever our connection holds, the lock's grabs included. However the lock and the menu meet, once the
// lock holds no other client may get input.
class MenuGrabX11 : public testing::EventTapX11Test {
protected:
    void openMenu() {
        menu.view->menu()->popup(QPoint(600, 300));
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000));
        settle(200);
        ASSERT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED)
            << "the open menu holds the keyboard";
    }

    void expectProbeGetsNothing() {
        settle();
        probe.takeInput();
        ASSERT_EQ(xdotool({"key", "a", "b"}), 0);
        ASSERT_EQ(xdotool({"click", "1"}), 0);
        settle();
        EXPECT_EQ(probe.takeInput(), 0) << "input reached another client while locked";
        EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
        EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
        EXPECT_TRUE(manager.isTapEnabled());
    }

    testing::MenuViewFixture menu{testing::ready};
    EventTapManager manager{fixture.dependencies()};
};

TEST_F(MenuGrabX11, TheLockClosesAnOpenMenuBeforeItTakesTheGrabs) {
    openMenu();
    // The lock sequence: the overlay notification, then the grabs.
    menu.root.notifications->post(notifications::showLockOverlay);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_TRUE(fixture.start(manager).ok());
    expectProbeGetsNothing();
    manager.stopBlocking();
}

TEST_F(MenuGrabX11, APopupThatOpensAndClosesWhileLockedLeavesTheGrabsHeld) {
    ASSERT_TRUE(fixture.start(manager).ok());
    menu.view->menu()->popup(QPoint(600, 300));
    settle(300);
    menu.view->menu()->hide();
    expectProbeGetsNothing();
    manager.stopBlocking();
}

TEST_F(MenuGrabX11, ClickingTheIconWhileLockedOpensNoMenu) {
    testing::MenuViewFixture lockedMenu(testing::locked);
    ASSERT_TRUE(fixture.start(manager).ok());
    lockedMenu.view->iconActivated();
    settle(200);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    expectProbeGetsNothing();
    manager.stopBlocking();
}

TEST_F(MenuGrabX11, TheLockShortcutLocksWhileTheMenuIsOpen) {
    openMenu();
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+l"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.root.count<AppFeature::lockRequested>() == 1; }, 3000))
        << "the open menu holds the keyboard, so the global hotkey cannot fire: the menu must answer it";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
}  // namespace lumenvale
