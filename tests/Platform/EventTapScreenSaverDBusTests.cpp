/*
 * Runs ScreenSaverWatcher against a screen saver mock built from a template on the session bus.
 * ActiveChanged signals sent by another connection must be ignored on both object paths. A real
 * SetActive must give exactly one activeChanged, after which isActive reads true. With no service
 * on the bus, isActive returns an error.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "Platform/DBus/ScreenSaverWatcher.h"
#include "support/QtDBusMockProcess.h"

namespace lumenvale {
namespace {

using testing::DBusMockProcess;

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

DBusMockProcess::Options screenSaverMock() {
    DBusMockProcess::Options options;
    options.bus = DBusMockProcess::Bus::Session;
    options.templateName =
        QStringLiteral(LUMENVALE_SOURCE_DIR "/tests/Platform/EventTapScreenSaverTemplate.py");
    options.busName = kService;
    options.mainObjectPath = kPath;
    return options;
}

// Blocking call with a 5 s timeout; on failure the bus error message is printed.
void callScreenSaver(const QString& method, bool active) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    call << active;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

TEST(ScreenSaverWatcher, TakesActiveChangedOnlyFromTheServiceAndReadsTheStateBack) {
    DBusMockProcess screenSaver(screenSaverMock());
    ASSERT_TRUE(screenSaver.ready());
    ScreenSaverWatcher watcher(QDBusConnection::sessionBus());
    QSignalSpy changed(&watcher, &ScreenSaverWatcher::activeChanged);
    auto active = watcher.isActive();
    ASSERT_TRUE(active.ok()) << active.error().toStdString();
    EXPECT_FALSE(active.value());

    // Another client claims the screen saver started, on both paths desktops use.
    QDBusConnection other = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                          QStringLiteral("impostor"));
    ASSERT_TRUE(other.isConnected());
    // The forged signal is sent on both the freedesktop path and the short /ScreenSaver path.
    for (const QString& path : {kPath, QStringLiteral("/ScreenSaver")}) {
        QDBusMessage forged = QDBusMessage::createSignal(path, kService, QStringLiteral("ActiveChanged"));
        forged << true;
        ASSERT_TRUE(other.send(forged));
    }
    // A GetId round trip on the same connection makes sure both forged signals have been routed
    // before the impostor disconnects.
    other.call(QDBusMessage::createMethodCall(
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
               QDBus::Block, 2000);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));

    callScreenSaver(QStringLiteral("SetActive"), true);
    // Waits for the first change, then 100 ms more, so a late forged signal would show up as a
    // second count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(changed.count(), 1) << "a forged ActiveChanged got through";
    active = watcher.isActive();
    ASSERT_TRUE(active.ok());
    EXPECT_TRUE(active.value());
}

// No mock is started here, so no one owns the service name and reading the state must fail.
TEST(ScreenSaverWatcher, WithoutAScreenSaverServiceTheStateCannotBeRead) {
    ScreenSaverWatcher watcher(QDBusConnection::sessionBus());
    EXPECT_FALSE(watcher.isActive().ok());
}

}  // namespace
}  // namespace lumenvale
