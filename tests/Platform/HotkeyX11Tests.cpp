/*
 * Checks the X11 lock hotkey manager against a live X server. Real key presses are driven with
 * xdotool, and forged events are sent through the fixture's probe connection. The fixture gives
 * the focus to another application's window, so the hotkey can only arrive through a global grab.
 * Each test registers a callback that counts presses, then checks the count, the log lines
 * captured around registration, and whether the combination reaches the focused window again. The
 * last test reaches the manager through the live dependency clients and its shared instance.
 */
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "Clients/X11KeyPositions.h"
#include "Platform/EventTapX11Support.h"
#include "Platform/LiveRuntime.h"
#include "Platform/X11/CarbonHotkeyManager.h"
#include "Platform/X11/LiveInputClients.h"
#include "Runtime/DependencyValues.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using testing::forge;
using testing::LogCapture;
using testing::Probe;
using testing::settle;
using testing::sync;
using testing::xdotool;

// Another application has the focus.
class HotkeyX11 : public testing::ProbeFocusedX11 {};

// Registration must log nothing, which is checked at the end together with the press count.
TEST_F(HotkeyX11, FiresOncePerPressWhileAnotherWindowHasTheFocusWhateverNumLockSays) {
    LogCapture logs;
    CarbonHotkeyManager manager;
    int presses = 0;
    manager.registerLockHotkey([&] { ++presses; });
    ASSERT_TRUE(manager.isLockHotkeyRegistered()) << logs;

    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+l"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 3000));
    // Toggling Num_Lock around the press shows that the grab covers the combination whatever the
    // Num Lock state is.
    ASSERT_EQ(xdotool({"key", "Num_Lock", "ctrl+alt+super+l", "Num_Lock"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 2; }, 3000));
    // Other combinations of the key are not the hotkey.
    ASSERT_EQ(xdotool({"key", "ctrl+alt+l", "super+l", "l"}), 0);
    // Gives a wrongly grabbed subset time to fire before checking that the count stayed at 2.
    settle();
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

TEST_F(HotkeyX11, APressMadeUpByAnotherClientLocksNothing) {
    CarbonHotkeyManager manager;
    int presses = 0;
    manager.registerLockHotkey([&] { ++presses; });
    ASSERT_TRUE(manager.isLockHotkeyRegistered());
    // Any shown window of ours takes key events, so another client can send it some.
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(400, 400, 200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The combination as the server reports the grabbed hotkey: on the root, with its modifiers held. Sent
    // to our window and to the root.
    const auto keycodes = x11KeycodesForVirtualKeyCode(CarbonHotkeyManager::kLockKeyCode);
    ASSERT_FALSE(keycodes.empty());
    const xcb_window_t root = probe.root();
    for (const xcb_window_t target : {static_cast<xcb_window_t>(window.winId()), root}) {
        for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            // Press and release go to both our window and the root, carrying the grab's keycode,
            // the root as event window and the lock modifiers as state, so only the events' origin
            // separates them from a real press.
            forge(probe.connection(), target,
                  type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                  xcb_key_press_event_t{type, keycodes[0], 0, XCB_CURRENT_TIME, root, root, XCB_WINDOW_NONE,
                                        250, 250, 250, 250, CarbonHotkeyManager::kLockModifiers, 1, 0});
        }
    }
    sync(probe.connection());
    settle();
    EXPECT_EQ(presses, 0);

    // After the forged events, a real press still counts exactly once.
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+l"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 3000)) << "a real press still locks";
}

TEST_F(HotkeyX11, RegisteringAgainKeepsOnlyTheNewCallback) {
    CarbonHotkeyManager manager;
    int first = 0;
    int second = 0;
    manager.registerLockHotkey([&] { ++first; });
    // The second registration replaces the first callback rather than adding one.
    manager.registerLockHotkey([&] { ++second; });
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+l"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second == 1; }, 3000));
    // The short settle leaves room for a late call to the first callback before the counts are
    // compared.
    settle(100);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(HotkeyX11, AnotherClientHoldingTheCombinationGetsAnErrorLineAndNoHotkey) {
    // The other client grabs Ctrl+Alt+Super+L first.
    const auto keycodes = x11KeycodesForVirtualKeyCode(CarbonHotkeyManager::kLockKeyCode);
    // The grab below uses only the first keycode, so the test requires the key to map to exactly
    // one.
    ASSERT_EQ(keycodes.size(), 1u);
    xcb_grab_key(probe.connection(), 1, probe.root(), CarbonHotkeyManager::kLockModifiers, keycodes[0],
                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    probe.takeInput();

    // Capture starts after the foreign grab, so the one expected line comes from the failed
    // registration.
    LogCapture logs;
    CarbonHotkeyManager manager;
    int presses = 0;
    manager.registerLockHotkey([&] { ++presses; });
    EXPECT_FALSE(manager.isLockHotkeyRegistered());
    ASSERT_EQ(logs.lines().size(), 1u) << logs;
    EXPECT_EQ(logs.lines()[0].level, FileLogLevel::error);
    EXPECT_EQ(logs.lines()[0].message, "Failed to register Carbon hotkey: OSStatus 10");  // BadAccess

    // The press with Num_Lock toggled as well shows that no modifier variant of the grab was left
    // behind.
    ASSERT_EQ(xdotool({"key", "Num_Lock", "ctrl+alt+super+l", "Num_Lock"}), 0);
    settle();
    EXPECT_EQ(presses, 0) << "nothing of the combination may stay registered";
}

TEST_F(HotkeyX11, UnregisteringEndsTheHotkeyAndDoesNothingWhenNothingIsRegistered) {
    LogCapture logs;
    CarbonHotkeyManager manager;
    // Unregistering with nothing registered must neither fail nor log.
    manager.unregisterAllHotkeys();
    int presses = 0;
    manager.registerLockHotkey([&] { ++presses; });
    manager.unregisterAllHotkeys();
    EXPECT_FALSE(manager.isLockHotkeyRegistered());
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+l"}), 0);
    settle();
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(logs.lines().empty()) << logs;
    EXPECT_EQ(probe.takeInput() > 0, true) << "the combination goes to the focused window again";
}

TEST_F(HotkeyX11, LiveClientsActOnTheSharedManagersAndTrustAnX11Session) {
    // Runtime dependencies are registered before the input clients that use them.
    registerLiveRuntimeDependencies(std::make_shared<QtMainExecutor>());
    registerLiveInputClients();
    DependencyValues live(DependencyContext::live);
    // In the test's X11 session the capture client trusts the session and grants capture without a
    // prompt.
    EXPECT_TRUE(live.get<InputCaptureClientKey>().isTrusted());
    EXPECT_TRUE(live.get<InputCaptureClientKey>().requestCapture());
    EXPECT_EQ(live.get<EventTapClientKey>().permissionStatus(), EventTapClient::PermissionStatus::authorized);
    EXPECT_FALSE(live.get<EventTapClientKey>().isBlocking());

    int presses = 0;
    live.get<HotkeyClientKey>().registerLockHotkey([&] { ++presses; });
    EXPECT_TRUE(CarbonHotkeyManager::shared().isLockHotkeyRegistered());
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+l"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 3000));
    live.get<HotkeyClientKey>().unregisterAllHotkeys();
    EXPECT_FALSE(CarbonHotkeyManager::shared().isLockHotkeyRegistered());
}

}  // namespace
}  // namespace lumenvale
