/*
 * Checks how the input-capture manager treats a screen saver service on the session bus, run as a
 * mock process from a Python template. In the first test the saver reports itself active, the
 * manager lets go of the keyboard for it, and then the saver process dies with its lock still up;
 * the manager must take the grabs back. In the second test the saver only appears after the
 * manager has started, and its claim to be active must change nothing.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

#include <memory>

#include <gtest/gtest.h>

#include "Platform/DBus/ScreenSaverWatcher.h"
#include "Platform/EventTapX11Support.h"
#include "Platform/X11/EventTapManager.h"
#include "support/QtDBusMockProcess.h"

namespace lumenvale {
namespace {

using testing::DBusMockProcess;
using testing::settle;

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// A screen saver service on the fixture's session bus.
std::unique_ptr<DBusMockProcess> startScreenSaver() {
    // The mock owns the well-known screen saver name on the session bus and serves its object at
    // the matching path, so the watcher finds it where it expects it.
    DBusMockProcess::Options options;
    options.bus = DBusMockProcess::Bus::Session;
    options.templateName =
        QStringLiteral(LUMENVALE_SOURCE_DIR "/tests/Platform/EventTapScreenSaverTemplate.py");
    options.busName = kService;
    options.mainObjectPath = kPath;
    return std::make_unique<DBusMockProcess>(options);
}

void setActive(bool active) {
    // SetActive is a method the template defines; calling it makes the mock report the new state
    // the way a real saver would.
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("SetActive"));
    call << active;
    // Blocks for at most 5000 ms. An ASSERT inside a void helper only returns from the helper, so
    // the calling test goes on after a failed call.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

class EventTapScreenSaverX11 : public testing::EventTapX11Test {};

TEST_F(EventTapScreenSaverX11, TheScreenSaverKilledWhileActiveGetsTheGrabsTakenBack) {
    auto screenSaver = startScreenSaver();
    ASSERT_TRUE(screenSaver->ready());
    ScreenSaverWatcher watcher(QDBusConnection::sessionBus());
    EventTapManager manager(fixture.dependencies(nullptr, &watcher));
    ASSERT_TRUE(fixture.start(manager).ok());

    setActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isSystemLockUIActive(); }, 5000));
    // The probe can only get the keyboard if the manager released its own grab once it saw the
    // lock active.
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS) << "the screen saver's lock needs the keyboard";
    // Releases the probe's grab so it does not hold the keyboard when the manager tries to take it
    // back.
    probe.ungrab();

    // It crashes with its lock up: nobody holds the screen now.
    screenSaver.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.isSystemLockUIActive(); }, 5000));
    // Seeing the flag drop comes before the regrab, so this gives the manager time to take the
    // grabs again before they are probed.
    settle(300);
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_TRUE(manager.isBlocking());
    manager.stopBlocking();
}

TEST_F(EventTapScreenSaverX11, AScreenSaverThatCameAfterUsIsNotBelievedAlone) {
    // Nobody owned the service when we started; then another process claims it and says it is active.
    ScreenSaverWatcher watcher(QDBusConnection::sessionBus());
    EventTapManager manager(fixture.dependencies(nullptr, &watcher));
    ASSERT_TRUE(fixture.start(manager).ok());
    // Started after the watcher, so the name had no owner when the watcher was built.
    auto impostor = startScreenSaver();
    ASSERT_TRUE(impostor->ready());
    setActive(true);
    settle(1000);

    EXPECT_FALSE(manager.isSystemLockUIActive());
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    // The watcher gives no usable answer about a saver that turned up after it.
    EXPECT_FALSE(watcher.isActive().ok());
    manager.stopBlocking();
}

}  // namespace
}  // namespace lumenvale
