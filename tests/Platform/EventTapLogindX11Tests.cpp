/*
 * Runs the EventTapManager under Xvfb against a logind mock on a private system bus, with this
 * process's session registered as c1. The tests check that only logind's own Lock and Unlock
 * signals, together with LockedHint, switch the system-lock state. Entering that state must
 * release the grabs, and leaving it, or logind disappearing, must take them back. A wake signal
 * must either keep the grabs held or, if they cannot be taken again, trigger an emergency unlock.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

#include <memory>

#include <gtest/gtest.h>

#include "Platform/DBus/LogindClient.h"
#include "Platform/EventTapX11Support.h"
#include "Platform/X11/EventTapManager.h"
#include "Platform/X11/X11Connection.h"
#include "Services/AppNotifications.h"
#include "support/LogCapture.h"
#include "support/QtDBusMockProcess.h"

namespace lumenvale {
namespace {

using testing::DBusMockProcess;
using testing::LogCapture;
using testing::Probe;
using testing::settle;
using testing::xdotool;

const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

// Blocking under Xvfb with logind's mock on the private system bus; our session is "c1".
class EventTapLogindX11 : public ::testing::Test {
protected:
    // XDG_SESSION_ID is set before the LogindClient is built, and the check that sessionPath
    // resolves to c1's path confirms the client found that session. The pointer is moved to
    // 250,250 before every test.
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
        qputenv("XDG_SESSION_ID", "c1");
        logind = std::make_unique<DBusMockProcess>(DBusMockProcess::Bus::System, QStringLiteral("logind"));
        ASSERT_TRUE(logind->ready());
        ASSERT_EQ(logind
                      ->callMock(kManagerPath, QStringLiteral("AddSession"),
                                 {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u,
                                  QStringLiteral("user"), true})
                      .type(),
                  QDBusMessage::ReplyMessage);
        // Changes LockedHint without announcing it, so that only the signal under test can make us look.
        ASSERT_TRUE(logind->addMethod(
            kSessionPath, kSession, QStringLiteral("SetHintQuietly"), QStringLiteral("b"), QString(),
            QStringLiteral("self.props[\"%1\"][\"LockedHint\"] = args[0]").arg(kSession)));
        client = std::make_unique<LogindClient>(QDBusConnection::systemBus());
        ASSERT_EQ(client->sessionPath().toStdString(), kSessionPath.toStdString());
        ASSERT_TRUE(probe.ok());
        ASSERT_EQ(xdotool({"mousemove", "250", "250"}), 0);
    }

    // Blocking call with a 5 s timeout. It must return a reply, not an error.
    void setHintQuietly(bool locked) {
        QDBusMessage call = QDBusMessage::createMethodCall(logind->busName(), kSessionPath, kSession,
                                                           QStringLiteral("SetHintQuietly"));
        call << locked;
        ASSERT_EQ(QDBusConnection::systemBus().call(call, QDBus::Block, 5000).type(),
                  QDBusMessage::ReplyMessage);
    }

    // Calls Lock or Unlock on the mock's session object. Signals the mock sends in answer come
    // from logind's own bus name, unlike the forged ones.
    void callSession(const QString& method) {
        ASSERT_EQ(QDBusConnection::systemBus()
                      .call(QDBusMessage::createMethodCall(logind->busName(), kSessionPath, kSession, method),
                            QDBus::Block, 5000)
                      .type(),
                  QDBusMessage::ReplyMessage);
    }

    // The same signal from an ordinary second connection: it is not logind.
    void forge(const QString& member) {
        // A separate named connection sends the signal. The blocking GetId call to the bus daemon
        // follows it on the same connection, so the signal has been routed before the connection
        // is dropped. The 500 ms settle gives our side time to react.
        QDBusConnection other = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                                              QStringLiteral("forger"));
        ASSERT_TRUE(other.isConnected());
        ASSERT_TRUE(other.send(QDBusMessage::createSignal(kSessionPath, kSession, member)));
        other.call(QDBusMessage::createMethodCall(
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                   QDBus::Block, 2000);
        QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
        settle(500);
    }

    testing::ManagerFixture fixture;
    std::unique_ptr<DBusMockProcess> logind;
    std::unique_ptr<LogindClient> client;
    Probe probe;
};

// The hint is set to locked before the forged Lock, so ignoring that signal shows the sender is
// checked and not only the hint. While the system lock is up, we keep blocking with the tap
// enabled but release both grabs. The probe ungrabs afterwards so our grabs can return after the
// real Unlock.
TEST_F(EventTapLogindX11, TheSystemLockFromLogindReleasesTheGrabsAndItsEndTakesThemBack) {
    EventTapManager manager(fixture.dependencies(client.get()));
    ASSERT_TRUE(fixture.start(manager).ok());
    settle();
    ASSERT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);

    // The hint says locked, but only logind's own signal makes us look at it.
    setHintQuietly(true);
    forge(QStringLiteral("Lock"));
    EXPECT_FALSE(manager.isSystemLockUIActive());
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED) << "a forged Lock released the grabs";

    callSession(QStringLiteral("Lock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isSystemLockUIActive(); }, 5000));
    EXPECT_TRUE(manager.isBlocking());
    EXPECT_TRUE(manager.isTapEnabled());
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS) << "the system's lock screen needs the keyboard";
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_SUCCESS);
    probe.ungrab();

    setHintQuietly(false);
    forge(QStringLiteral("Unlock"));
    EXPECT_TRUE(manager.isSystemLockUIActive()) << "a forged Unlock was acted on";

    callSession(QStringLiteral("Unlock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.isSystemLockUIActive(); }, 5000));
    settle(100);
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    manager.stopBlocking();
}

// Resetting the pointer stops the mock process, and the manager must leave the system-lock state
// and take both grabs again.
TEST_F(EventTapLogindX11, LogindGoneWhileItsLockIsUpGetsTheGrabsTakenBack) {
    EventTapManager manager(fixture.dependencies(client.get()));
    ASSERT_TRUE(fixture.start(manager).ok());
    setHintQuietly(true);
    callSession(QStringLiteral("Lock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isSystemLockUIActive(); }, 5000));

    logind.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.isSystemLockUIActive(); }, 5000));
    settle(300);
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    manager.stopBlocking();
}

// LockedHint was never set to locked here, so a real Lock signal alone must release nothing.
TEST_F(EventTapLogindX11, ALockRequestThatNoLockScreenAnswersReleasesNothing) {
    EventTapManager manager(fixture.dependencies(client.get()));
    ASSERT_TRUE(fixture.start(manager).ok());
    callSession(QStringLiteral("Lock"));
    settle(500);
    EXPECT_FALSE(manager.isSystemLockUIActive());
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    manager.stopBlocking();
}

// PrepareForSleep(false) reports a wake. With the grabs still held, the only effect is exactly one
// warning line, and blocking continues.
TEST_F(EventTapLogindX11, WakeWithTheGrabsHeldOnlySaysSo) {
    LogCapture logs;
    EventTapManager manager(fixture.dependencies(client.get()));
    ASSERT_TRUE(fixture.start(manager).ok());
    ASSERT_TRUE(logind->emitSignal(kManagerPath, kManager, QStringLiteral("PrepareForSleep"),
                                   QStringLiteral("b"), {false}));
    settle(1200);
    ASSERT_EQ(logs.lines().size(), 1u) << logs;
    EXPECT_EQ(logs.lines()[0].level, FileLogLevel::warning);
    EXPECT_EQ(logs.lines()[0].message, "System woke from sleep - recreating event tap...");
    EXPECT_TRUE(manager.isBlocking());
    EXPECT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    manager.stopBlocking();
}

// Our keyboard grab is dropped, and the input-focus round trip makes sure the server has handled
// the ungrab before the probe grabs the keyboard, so that grabbing again after wake fails. Failing
// must post one emergency unlock, stop blocking and log both warnings and the error. The probe's
// pointer grab then shows nothing of ours still holds the pointer.
TEST_F(EventTapLogindX11, WakeWithoutAWayToGrabAgainUnlocksRatherThanLeaveInputOpen) {
    LogCapture logs;
    EventTapManager manager(fixture.dependencies(client.get()));
    int posted = 0;
    ObserverToken observer =
        fixture.notifications->addObserver(notifications::emergencyUnlockTriggered, [&] { ++posted; });
    ASSERT_TRUE(fixture.start(manager).ok());
    settle(100);
    // The grabs went while asleep and another client holds the keyboard now.
    xcb_connection_t* ours = fixture.input->connection();
    xcb_ungrab_keyboard(ours, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(ours, xcb_get_input_focus(ours), nullptr));
    ASSERT_EQ(probe.grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);

    ASSERT_TRUE(logind->emitSignal(kManagerPath, kManager, QStringLiteral("PrepareForSleep"),
                                   QStringLiteral("b"), {false}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted == 1; }, 8000)) << logs;
    EXPECT_FALSE(manager.isBlocking());
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "System woke from sleep - recreating event tap..."))
        << logs;
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "Event tap disabled after wake - recreating..."))
        << logs;
    EXPECT_TRUE(
        logs.contains(FileLogLevel::error, "Failed to recreate event tap after wake - auto-unlocking"))
        << logs;
    probe.ungrab();
    EXPECT_EQ(probe.grabPointer(), XCB_GRAB_STATUS_SUCCESS) << "nothing of the lost tap may keep the pointer";
    probe.ungrab();
}

}  // namespace
}  // namespace lumenvale
