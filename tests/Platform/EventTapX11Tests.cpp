/*
 * End-to-end tests of the manager's X11 grabs, run against a live display where the probe is the
 * focused client. Input is sent with xdotool. The tests check that the keyboard and the pointer
 * are held while blocking and released afterwards, that a second start is harmless and a contested
 * start fails, that a click asks to unlock and the emergency hotkey counts its presses, and that
 * the lock overlay's own windows get their keys and clicks. Unlock and emergency events are read
 * through streams from makeStream, which are counted by tasks on the fixture's executor.
 */
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/EventTapX11Support.h"
#include "Platform/X11/EventTapManager.h"
#include "Platform/X11/X11Connection.h"
#include "Services/AppNotifications.h"
#include "support/HandOver.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using testing::LogCapture;
using testing::settle;
using testing::xdotool;

class EventTapX11 : public testing::EventTapX11Test {};

TEST_F(EventTapX11, WhileBlockingNoOtherClientGetsInputOrTheGrabsAndAClickAsksToUnlock) {
    // Shows that input reaches the probe before any grab, so the zero count later means something.
    ASSERT_EQ(xdotool({"key", "a"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.takeInput() > 0; }, 3000))
        << "the probe must see input at first";

    EventTapManager manager(fixture.dependencies());
    int replacedRequests = 0;
    bool replacedEnded = false;
    // A first unlock stream, which should end once a second stream of the same kind is made.
    TaskHandle replaced =
        spawn(fixture.executor,
              testing::handOver(testing::countElements(
                  manager.makeStream(EventTapManager::StreamKind::unlockRequest), &replacedRequests)),
              [&](bool) { replacedEnded = true; });
    int unlockRequests = 0;
    // The newer stream; from now on unlock requests go here.
    TaskHandle listener =
        spawn(fixture.executor,
              testing::handOver(testing::countElements(
                  manager.makeStream(EventTapManager::StreamKind::unlockRequest), &unlockRequests)),
              [](bool) {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return replacedEnded; }, 3000)) << "a newer stream ends the older one";
    auto started = fixture.start(manager);
    ASSERT_TRUE(started.ok()) << started.error().description();
    EXPECT_TRUE(manager.isBlocking());
    EXPECT_TRUE(manager.isTapEnabled());

    // Ordinary keys, a system chord and a lone modifier all have to be swallowed.
    ASSERT_EQ(xdotool({"key", "a", "ctrl+alt+Delete", "super"}), 0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    ASSERT_EQ(xdotool({"click", "3"}), 0);
    // Two clicks were sent, yet the test settles and then expects exactly one request, not two.
    EXPECT_TRUE(QTest::qWaitFor([&] { return unlockRequests >= 1; }, 3000));
    settle();
    EXPECT_EQ(probe.takeInput(), 0);
    EXPECT_EQ(unlockRequests, 1);
    // The replaced stream had ended before blocking began and must not see the request.
    EXPECT_EQ(replacedRequests, 0);
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);

    // After stopping, the same probe that was locked out must get input again.
    manager.stopBlocking();
    EXPECT_FALSE(manager.isBlocking());
    EXPECT_FALSE(manager.isTapEnabled());
    ASSERT_EQ(xdotool({"key", "b"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.takeInput() > 0; }, 3000))
        << "input must reach the probe again";
}

TEST_F(EventTapX11, StartingTwiceKeepsTheGrabsAndStoppingTwiceIsHarmless) {
    EventTapManager manager(fixture.dependencies());
    ASSERT_TRUE(fixture.start(manager).ok());
    // A second start on a running manager succeeds and leaves the grabs where they are.
    ASSERT_TRUE(fixture.start(manager).ok());
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    manager.stopBlocking();
    // A second stop must do nothing; afterwards the keyboard must be free for the probe.
    manager.stopBlocking();
    EXPECT_FALSE(manager.isBlocking());
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    probe.ungrab();
}

TEST_F(EventTapX11, FailsToStartWhileAnotherClientHoldsTheKeyboard) {
    // The probe holds the keyboard first, so the manager's keyboard grab has to fail.
    ASSERT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    EventTapManager manager(fixture.dependencies());
    auto started = fixture.start(manager);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().kind, EventTapError::Kind::keyboardHeldElsewhere);
    EXPECT_FALSE(manager.isBlocking());
    probe.ungrab();
    // The pointer grab must not stay behind on the failed start; the probe takes the pointer to
    // check this.
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_SUCCESS) << "a failed start must not keep the pointer";
    probe.ungrab();
}

TEST_F(EventTapX11, TheEmergencyHotkeyPressedThreeTimesPostsTheNotification) {
    LogCapture logs;
    EventTapManager manager(fixture.dependencies());
    int posted = 0;
    // Counts notifications posted for the emergency unlock; the token keeps the observer
    // registered until the test ends.
    ObserverToken observer =
        fixture.notifications->addObserver(notifications::emergencyUnlockTriggered, [&] { ++posted; });
    int streamed = 0;
    TaskHandle listener = spawn(fixture.executor,
                                testing::handOver(testing::countElements(
                                    manager.makeStream(EventTapManager::StreamKind::emergency), &streamed)),
                                [](bool) {});
    ASSERT_TRUE(fixture.start(manager).ok());

    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+u", "ctrl+alt+super+u"}), 0);
    // After two presses the count is logged as 2/3, and nothing has been posted yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return logs.contains("2/3"); }, 3000)) << logs;
    EXPECT_EQ(posted, 0);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+u"}), 0);
    // The third press triggers: one notification and one element on the emergency stream.
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted == 1; }, 3000));
    EXPECT_EQ(streamed, 1);
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Emergency hotkey press 1/3")) << logs;
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Emergency hotkey press 2/3")) << logs;
    // The trigger itself logs no 3/3 line, only presses 1 and 2 are logged.
    EXPECT_FALSE(logs.contains("3/3")) << logs;
    EXPECT_EQ(probe.takeInput(), 0);
    manager.stopBlocking();
}

TEST_F(EventTapX11, ANewConfigurationForgetsEarlierPresses) {
    EventTapManager manager(fixture.dependencies());
    int posted = 0;
    ObserverToken observer =
        fixture.notifications->addObserver(notifications::emergencyUnlockTriggered, [&] { ++posted; });
    ASSERT_TRUE(fixture.start(manager).ok());
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+u", "ctrl+alt+super+u"}), 0);
    // Waits until both presses have been recorded before the configuration is replaced.
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager.emergency().presses().size() == 2; }, 3000));
    // Installing a configuration, even a default one, clears the recorded presses.
    manager.updateEmergencyConfig(EmergencyHotkeyConfig{});
    EXPECT_TRUE(manager.emergency().presses().empty());
    // With the count reset, one more press makes one press, not the third.
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+u"}), 0);
    settle();
    EXPECT_EQ(posted, 0);
    manager.stopBlocking();
}

// The overlay as the lock screen shows it: one borderless window per screen, the left one with a text field
// and a button, and the left one focused.
struct Overlay {
    // Builds one window per screen on the display. The window whose screen starts at x = 0 gets
    // the field and the button and becomes `primary`; if no screen starts there, `primary`,
    // `field` and `button` stay null.
    Overlay() {
        for (QScreen* screen : QGuiApplication::screens()) {
            auto window = std::make_unique<QWidget>(
                nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
            window->setGeometry(screen->geometry());
            if (screen->geometry().x() == 0) {
                auto* layout = new QVBoxLayout(window.get());
                field = new QLineEdit(window.get());
                button = new QPushButton(QStringLiteral("Unlock"), window.get());
                layout->addWidget(field);
                layout->addWidget(button);
                primary = window.get();
            }
            window->show();
            windows.push_back(std::move(window));
        }
    }
    // Raw pointers only; `windows` keeps ownership.
    std::vector<QWidget*> all() const {
        std::vector<QWidget*> result;
        for (const auto& window : windows) {
            result.push_back(window.get());
        }
        return result;
    }
    std::vector<std::unique_ptr<QWidget>> windows;
    QWidget* primary = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(EventTapX11, TheOverlayGetsItsKeysAndClicksAndNothingElseDoes) {
    Overlay overlay;
    ASSERT_NE(overlay.primary, nullptr);
    // The test needs a display with exactly two screens.
    ASSERT_EQ(overlay.windows.size(), 2u);
    overlay.primary->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(overlay.primary));
    overlay.field->setFocus();

    EventTapManager manager(fixture.dependencies());
    // Keys go to the primary window and clicks to whichever overlay window is under the pointer.
    manager.setInputSink(testing::deliverTo(overlay.primary, overlay.all()));
    int unlockRequests = 0;
    TaskHandle listener =
        spawn(fixture.executor,
              testing::handOver(testing::countElements(
                  manager.makeStream(EventTapManager::StreamKind::unlockRequest), &unlockRequests)),
              [](bool) {});
    // Tells the manager both screens are covered by a visible overlay, so clicks go to the overlay
    // instead of asking to unlock.
    manager.setOverlayScreenCount(2);
    manager.setOverlayVisible(true);
    ASSERT_TRUE(fixture.start(manager).ok());
    settle(100);

    // 20 ms between keys so each one reaches the field separately.
    ASSERT_EQ(xdotool({"type", "--delay", "20", "12ab"}), 0);
    // The field has to end at exactly "12ab", so none of these chords, BackSpace included, may
    // change its text.
    ASSERT_EQ(xdotool({"key", "shift+c", "ctrl+a", "super+q", "BackSpace"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.field->text() == QLatin1String("12ab"); }, 3000))
        << overlay.field->text().toStdString();

    int clicked = 0;
    QObject::connect(overlay.button, &QPushButton::clicked, [&] { ++clicked; });
    // The button's center in global coordinates, where xdotool moves the real pointer.
    const QPoint center = overlay.button->mapToGlobal(overlay.button->rect().center());
    ASSERT_EQ(xdotool({"mousemove", QString::number(center.x()), QString::number(center.y())}), 0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked == 1; }, 3000));
    EXPECT_EQ(unlockRequests, 0) << "a click that reaches the overlay is no unlock request";

    // One screen without an overlay window: clicks are swallowed and ask to unlock instead.
    manager.setOverlayScreenCount(1);
    // Same spot, but now only one screen counts as covered, so this click is swallowed and asks to
    // unlock.
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return unlockRequests == 1; }, 3000));
    settle();
    // The button was not clicked a second time.
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(unlockRequests, 1);
    EXPECT_EQ(probe.takeInput(), 0);
    manager.stopBlocking();
}

TEST_F(EventTapX11, KeysReachTheKeyWindowWhateverHasTheFocusAndTheGrabsOutliveQtsOwn) {
    // Another client takes the focus from our window; then our own connection releases every grab it has,
    // as a popup of ours does when it closes.
    Overlay overlay;
    overlay.primary->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(overlay.primary));
    overlay.field->setFocus();
    LogCapture logs;
    EventTapManager manager(fixture.dependencies());
    manager.setInputSink(testing::deliverTo(overlay.primary, overlay.all()));
    manager.setOverlayScreenCount(2);
    manager.setOverlayVisible(true);
    ASSERT_TRUE(fixture.start(manager).ok());

    // The probe takes the X input focus away from our window.
    xcb_set_input_focus(probe.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, probe.window(), XCB_CURRENT_TIME);
    testing::sync(probe.connection());
    // Qt's own X connection, which is not the one the manager grabs with, drops any grab it has.
    xcb_connection_t* qt = qtXcbConnection();
    xcb_ungrab_pointer(qt, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(qt, XCB_CURRENT_TIME);
    testing::sync(qt);
    settle(200);

    // Keys still reach the field, because the sink sends them to the key window whatever holds the
    // X focus.
    ASSERT_EQ(xdotool({"type", "--delay", "20", "x9"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.field->text() == QLatin1String("x9"); }, 3000))
        << overlay.field->text().toStdString();
    EXPECT_EQ(probe.takeInput(), 0);
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_TRUE(manager.isTapEnabled());
    // Qt's idea of the focused window must still be the primary one.
    EXPECT_EQ(QGuiApplication::focusWindow(), overlay.primary->windowHandle()) << "Qt saw the focus go";
    EXPECT_TRUE(logs.lines().empty()) << logs;
    manager.stopBlocking();
}

TEST_F(EventTapX11, ReportsTheTapDisabledWhileAnotherClientKeepsTheGrabItLost) {
    LogCapture logs;
    EventTapManager manager(fixture.dependencies());
    ASSERT_TRUE(fixture.start(manager).ok());
    settle(100);
    // Only the input connection's own release can end its grabs.
    xcb_connection_t* input = fixture.input->connection();
    // Drops the keyboard grab on the manager's own input connection, which is the only way to make
    // it end.
    xcb_ungrab_keyboard(input, XCB_CURRENT_TIME);
    testing::sync(input);
    // The probe steps in before the manager reacts, so the manager's regrab fails at first.
    ASSERT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS)
        << "the probe takes the keyboard before we notice";
    settle();
    // The tap counts as disabled, but blocking as a whole stays on.
    EXPECT_FALSE(manager.isTapEnabled());
    EXPECT_TRUE(manager.isBlocking());
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Event tap disabled by timeout - re-enabling..."))
        << logs;

    probe.ungrab();
    // Once the probe lets go, the manager must take the keyboard again on one of its retries.
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager.isTapEnabled(); }, 5000)) << "retried until it is free";
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    manager.stopBlocking();
}

}  // namespace
}  // namespace lumenvale
