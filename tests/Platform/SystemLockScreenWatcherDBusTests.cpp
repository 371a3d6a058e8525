/*
 * Starts a mock logind on the system bus with session c1 and drives that session's locked hint
 * through D-Bus calls. It checks that SystemLockScreenWatcher first reports the lock screen as not
 * shown, then as shown once the hint is set. It also checks that ended fires once when the hint is
 * cleared, and not again on a refresh that finds nothing changed.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "Platform/DBus/LogindClient.h"
#include "Platform/DBus/SystemLockScreenWatcher.h"
#include "support/QtDBusMockProcess.h"

namespace lumenvale {
namespace {

using testing::DBusMockProcess;

const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

TEST(SystemLockScreenWatcher, TellsOnceWhenTheSystemLockScreenGoesAway) {
    // Matches the id of the session added to the mock below and the last element of kSessionPath.
    qputenv("XDG_SESSION_ID", "c1");
    DBusMockProcess logind(DBusMockProcess::Bus::System, QStringLiteral("logind"));
    ASSERT_TRUE(logind.ready());
    // AddSession must be answered with a reply, not an error, before the client and watcher are
    // made.
    ASSERT_EQ(
        logind
            .callMock(kManagerPath, QStringLiteral("AddSession"),
                      {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true})
            .type(),
        QDBusMessage::ReplyMessage);
    LogindClient client(QDBusConnection::systemBus());
    SystemLockScreenWatcher watcher(&client, nullptr);
    QSignalSpy ended(&watcher, &SystemLockScreenWatcher::ended);
    // isShown stays empty until the watcher's first read completes, so the test waits for a value
    // before dereferencing it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isShown().has_value(); }, 5000));
    EXPECT_FALSE(*watcher.isShown());

    auto setLockedHint = [&](bool locked) {
        QDBusMessage call = QDBusMessage::createMethodCall(logind.busName(), kSessionPath, kSession,
                                                           QStringLiteral("SetLockedHint"));
        call << locked;
        // A blocking call with a 5 s limit, so the hint is set on the mock before the wait that
        // follows begins.
        ASSERT_EQ(QDBusConnection::systemBus().call(call, QDBus::Block, 5000).type(),
                  QDBusMessage::ReplyMessage);
    };
    setLockedHint(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isShown().value_or(false); }, 5000));
    EXPECT_EQ(ended.count(), 0);

    setLockedHint(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 5000));
    // Reads again while the hint is still false; the 300 ms wait gives any second ended signal
    // time to arrive before it is counted.
    watcher.refresh();  // read again while nothing changed
    QTest::qWait(300);
    EXPECT_EQ(ended.count(), 1) << "a lock screen that stays away is not reported again";
}

}  // namespace
}  // namespace lumenvale
