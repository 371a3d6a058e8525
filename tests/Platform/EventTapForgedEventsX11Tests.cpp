/*
 * Checks that input and window events sent by a second client of the display (the probe) have no
 * effect, while real input still works. Each test shows a frameless panel with a focused line
 * edit, starts an EventTapManager through the fixture, and has the probe send made-up events
 * straight to the panel's window. It then settles and checks counters, logs, Qt's window state and
 * whether the grabs are still held. Each test ends with stopBlocking.
 */
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "Platform/EventTapX11Support.h"
#include "Platform/X11/EventTapManager.h"
#include "Platform/X11/X11Connection.h"
#include "Services/AppNotifications.h"
#include "support/HandOver.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using testing::forge;
using testing::LogCapture;
using testing::settle;
using testing::sync;
using testing::xdotool;

// The probe is the forger: any other client of the display. Our unlock panel, focused, takes what the
// input capture lets through.
class EventTapForgedEventsX11 : public testing::EventTapX11Test {
protected:
    // The base setup runs first. The panel must be active before the field takes focus, so that
    // the typing tests can reach the field; the ASSERT ends the test if activation never comes.
    void SetUp() override {
        EventTapX11Test::SetUp();
        field = new QLineEdit(&panel);
        (new QVBoxLayout(&panel))->addWidget(field);
        panel.setGeometry(0, 0, 400, 200);
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        field->setFocus();
    }

    // Frameless and bypassing the window manager, the panel sits at the requested 0,0 geometry
    // with no decoration.
    QWidget panel{nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint};
    QLineEdit* field = nullptr;
};

// The hotkey is pressed three times, followed by a click and two digits. None of this may post an
// emergency unlock, record a hotkey press, log it, yield an unlock request or type into the field.
// Afterwards, real typing and a click through xdotool must give exactly one unlock request and the
// text "12".
TEST_F(EventTapForgedEventsX11, MadeUpKeysAndClicksDecideNothingAndReachNoWindowOfOurs) {
    LogCapture logs;
    EventTapManager manager(fixture.dependencies());
    manager.setInputSink(testing::deliverTo(&panel, {&panel}));
    int posted = 0;
    // Kept in a named variable for the whole test, so the observer stays registered while events
    // arrive.
    ObserverToken observer =
        fixture.notifications->addObserver(notifications::emergencyUnlockTriggered, [&] { ++posted; });
    int unlockRequests = 0;
    // Counts every element of the unlock-request stream into unlockRequests. The completion result
    // is ignored.
    TaskHandle listener =
        spawn(fixture.executor,
              testing::handOver(testing::countElements(
                  manager.makeStream(EventTapManager::StreamKind::unlockRequest), &unlockRequests)),
              [](bool) {});
    manager.setOverlayScreenCount(static_cast<int>(QGuiApplication::screens().size()) +
                                  1);  // clicks swallowed
    manager.setOverlayVisible(true);
    ASSERT_TRUE(fixture.start(manager).ok());

    // Keys and clicks sent to the panel: three presses of the emergency hotkey, a left click, and "12".
    const auto ours = static_cast<xcb_window_t>(panel.winId());
    xcb_connection_t* forger = probe.connection();
    // Picks the event mask that matches the event type, so the forged event goes to clients that
    // select that kind of input; any type that is not listed falls back to the button-release
    // mask. The key-press struct is used for buttons as well, because X key and button events
    // share one wire layout.
    auto forgeInput = [&](std::uint8_t type, std::uint8_t detail, std::uint16_t state) {
        const std::uint32_t mask = type == XCB_KEY_PRESS      ? XCB_EVENT_MASK_KEY_PRESS
                                   : type == XCB_KEY_RELEASE  ? XCB_EVENT_MASK_KEY_RELEASE
                                   : type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS
                                                              : XCB_EVENT_MASK_BUTTON_RELEASE;
        forge(forger, ours, mask,
              xcb_key_press_event_t{type, detail, 0, XCB_CURRENT_TIME, probe.root(), ours, XCB_WINDOW_NONE,
                                    250, 250, 50, 50, state, 1, 0});
    };
    // Control, Mod1 and Mod4 are the emergency modifiers. The translation test maps this
    // combination on keycode 30 to the emergency flags.
    constexpr std::uint16_t hotkeyModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    for (int press = 0; press < 3; ++press) {
        forgeInput(XCB_KEY_PRESS, 30, hotkeyModifiers);  // the U key
        forgeInput(XCB_KEY_RELEASE, 30, hotkeyModifiers);
    }
    forgeInput(XCB_BUTTON_PRESS, 1, 0);
    // The release carries Button1 in its state, because X reports the state from just before the
    // event, when the button was still down.
    forgeInput(XCB_BUTTON_RELEASE, 1, XCB_BUTTON_MASK_1);
    for (std::uint8_t digit : {10, 11}) {  // 1 and 2
        forgeInput(XCB_KEY_PRESS, digit, 0);
        forgeInput(XCB_KEY_RELEASE, digit, 0);
    }
    // Syncs the forger before waiting, so that every forged event has been sent before the 500 ms
    // settle begins.
    sync(forger);
    settle(500);
    EXPECT_EQ(posted, 0) << "made-up presses unlocked";
    EXPECT_TRUE(manager.emergency().presses().empty());
    EXPECT_FALSE(logs.contains("Emergency hotkey press")) << logs;
    EXPECT_EQ(unlockRequests, 0);
    EXPECT_EQ(field->text().toStdString(), "");

    // The same from the keyboard and the mouse.
    ASSERT_EQ(xdotool({"type", "12"}), 0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return unlockRequests == 1; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QLatin1String("12"); }, 3000));
    manager.stopBlocking();
}

// Forges 1000 unmaps, then a focus-out, a leave in ungrab mode, a reparent into the probe's window
// and a destroy, all aimed at the panel. The test expects no log line, no change in Qt's focus or
// exposure, both grabs still held and typing still working.
TEST_F(EventTapForgedEventsX11, MadeUpLossesAndFocusChangesOfOurWindowChangeNothing) {
    LogCapture logs;
    EventTapManager manager(fixture.dependencies());
    manager.setInputSink(testing::deliverTo(&panel, {&panel}));
    manager.setOverlayVisible(true);
    ASSERT_TRUE(fixture.start(manager).ok());
    settle(100);
    const auto ours = static_cast<xcb_window_t>(panel.winId());
    const xcb_window_t root = probe.root();
    xcb_connection_t* forger = probe.connection();

    for (int i = 0; i < 1000; ++i) {
        forge(forger, ours, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
              xcb_unmap_notify_event_t{XCB_UNMAP_NOTIFY, 0, 0, ours, ours, 0, {}});
    }
    forge(forger, ours, XCB_EVENT_MASK_FOCUS_CHANGE,
          xcb_focus_out_event_t{
              XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_NONLINEAR, 0, ours, XCB_NOTIFY_MODE_NORMAL, {}});
    forge(forger, ours, XCB_EVENT_MASK_LEAVE_WINDOW,
          xcb_leave_notify_event_t{XCB_LEAVE_NOTIFY, XCB_NOTIFY_DETAIL_NONLINEAR, 0, 0, root, ours, 0, 0, 0,
                                   0, 0, 0, XCB_NOTIFY_MODE_UNGRAB, 0});
    forge(forger, ours, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
          xcb_reparent_notify_event_t{XCB_REPARENT_NOTIFY, 0, 0, ours, ours, probe.window(), 0, 0, 0, {}});
    forge(forger, ours, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
          xcb_destroy_notify_event_t{XCB_DESTROY_NOTIFY, 0, 0, ours, ours});
    sync(forger);
    settle(500);

    // Not a single log line may come from any of the forged events.
    EXPECT_TRUE(logs.lines().empty()) << logs;
    EXPECT_EQ(QGuiApplication::focusWindow(), panel.windowHandle()) << "Qt took a made-up loss of focus";
    EXPECT_TRUE(panel.windowHandle()->isExposed()) << "Qt took a made-up unmap";
    // The probe's own grab attempts fail with ALREADY_GRABBED only while our keyboard and pointer
    // grabs survive.
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    ASSERT_EQ(xdotool({"type", "7"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QLatin1String("7"); }, 3000));

    manager.stopBlocking();
    // After stopBlocking the probe can grab the keyboard, which shows the grab was released. The
    // probe then ungrabs so that it leaves nothing behind.
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    probe.ungrab();
}

}  // namespace
}  // namespace lumenvale
