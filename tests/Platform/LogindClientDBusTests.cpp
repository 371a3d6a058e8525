/*
 * Runs LogindClient against a mock logind process on the system bus; the fixture starts the mock
 * and adds one session, c1, that XDG_SESSION_ID points to. Each test then builds a fresh client,
 * changes the mock (emits signals, adds a property or method, updates values) and checks the
 * client's Qt signals or return values. A second named connection, impostor, forges the same
 * signals to show the client only accepts them from logind's bus owner. The last test skips the
 * fixture, so the mock is never started, and expects every call to fail and the session path to
 * fall back to auto.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Platform/DBus/LogindClient.h"
#include "support/QtDBusMockProcess.h"

namespace lumenvale {
namespace {

using testing::DBusMockProcess;

// D-Bus paths and interfaces that the mock serves and that both real and forged signals use;
// kSessionPath is the path a client must resolve for session c1.
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// logind's mock with one session, "c1", which XDG_SESSION_ID names.
class LogindClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any client is built, so every client in these tests looks up session c1.
        qputenv("XDG_SESSION_ID", "c1");
        logind = std::make_unique<DBusMockProcess>(DBusMockProcess::Bus::System, QStringLiteral("logind"));
        ASSERT_TRUE(logind->ready());
        // The mock's AddSession creates c1 on seat0 for uid 1000, user "user", marked active; an
        // error reply stops the test and prints the mock's message.
        const QDBusMessage added = logind->callMock(
            kManagerPath, QStringLiteral("AddSession"),
            {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true});
        ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    }

    // Owns the mock process, which goes away with each test's fixture.
    std::unique_ptr<DBusMockProcess> logind;
};

// A second, ordinary connection to the same bus: it can emit any signal, but it is not logind.
QDBusConnection impostor() {
    // DBUS_SYSTEM_BUS_ADDRESS leads to the same bus the client reaches through systemBus(); the
    // name "impostor" is what disconnectFromBus later uses to close it.
    return QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                         QStringLiteral("impostor"));
}

// Makes sure the bus has handled everything `connection` sent so far.
void roundTrip(const QDBusConnection& connection) {
    // A blocking GetId call to the bus daemon (up to 2000 ms, reply ignored); the daemon handles
    // one connection's messages in order, so the reply means every earlier message from
    // `connection` has already been routed.
    connection.call(QDBusMessage::createMethodCall(
                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                    QDBus::Block, 2000);
}

// The client must map XDG_SESSION_ID to c1's object path and resolve logind's well-known name to a
// unique bus name, which always begins with ':'.
TEST_F(LogindClientTest, FindsTheSessionNamedByXdgSessionId) {
    LogindClient client(QDBusConnection::systemBus());
    EXPECT_EQ(client.sessionPath().toStdString(), kSessionPath.toStdString());
    EXPECT_FALSE(client.ownerName().isEmpty());
    EXPECT_TRUE(client.ownerName().startsWith(QLatin1Char(':')));
}

TEST_F(LogindClientTest, TakesSessionAndSleepSignalsOnlyFromLogindsOwner) {
    // Holds one signal under test: the Qt signal as a SIGNAL() string for QSignalSpy, and the
    // D-Bus path, interface, member, signature and arguments used for both the forged and the real
    // emission; an empty signature means no arguments.
    struct Case {
        const char* name;
        const char* qtSignal;
        QString path;
        QString interface;
        QString member;
        QString signature;
        QVariantList args;
    };
    // Covers session Lock and Unlock, a PropertiesChanged that sets LockedHint on the session, and
    // the manager's PrepareForSleep.
    const Case cases[] = {
        {"Lock", SIGNAL(lockRequested()), kSessionPath, kSession, QStringLiteral("Lock"), QString(), {}},
        {"Unlock",
         SIGNAL(unlockRequested()),
         kSessionPath,
         kSession,
         QStringLiteral("Unlock"),
         QString(),
         {}},
        {"LockedHint",
         SIGNAL(lockedHintChanged()),
         kSessionPath,
         kProperties,
         QStringLiteral("PropertiesChanged"),
         QStringLiteral("sa{sv}as"),
         {kSession, QVariantMap{{QStringLiteral("LockedHint"), true}}, QStringList()}},
        {"PrepareForSleep",
         SIGNAL(prepareForSleep(bool)),
         kManagerPath,
         kManager,
         QStringLiteral("PrepareForSleep"),
         QStringLiteral("b"),
         {false}},
    };

    LogindClient client(QDBusConnection::systemBus());
    QDBusConnection other = impostor();
    ASSERT_TRUE(other.isConnected());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy per case, so counts from earlier cases never carry over.
        QSignalSpy spy(&client, c.qtSignal);

        QDBusMessage forged = QDBusMessage::createSignal(c.path, c.interface, c.member);
        forged.setArguments(c.args);
        ASSERT_TRUE(other.send(forged));
        // Ensures the forged copy is routed before the real one; if the client accepted it, the
        // count would reach 2.
        roundTrip(other);
        ASSERT_TRUE(logind->emitSignal(c.path, c.interface, c.member, c.signature, c.args));

        // Waits for the real signal, then 100 ms more so a late extra emission would still be
        // counted; exactly one means the forged copy was dropped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 1; }, 5000));
        QTest::qWait(100);
        EXPECT_EQ(spy.count(), 1) << "the forged signal got through";
    }
    // Closes the named connection so it does not stay open after this test.
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

// The first change touches only IdleHint; the second leaves the changed map empty but lists
// LockedHint as invalidated. Exactly one emission shows an invalidation counts and an unrelated
// change does not.
TEST_F(LogindClientTest, IgnoresAPropertiesChangeThatDoesNotTouchLockedHint) {
    LogindClient client(QDBusConnection::systemBus());
    QSignalSpy spy(&client, &LogindClient::lockedHintChanged);
    ASSERT_TRUE(logind->emitSignal(
        kSessionPath, kProperties, QStringLiteral("PropertiesChanged"), QStringLiteral("sa{sv}as"),
        {kSession, QVariantMap{{QStringLiteral("IdleHint"), true}}, QStringList()}));
    ASSERT_TRUE(logind->emitSignal(kSessionPath, kProperties, QStringLiteral("PropertiesChanged"),
                                   QStringLiteral("sa{sv}as"),
                                   {kSession, QVariantMap(), QStringList{QStringLiteral("LockedHint")}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 1; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 1);
}

// Reports whether any inhibitor row belongs to `who`, and checks that row's what, why and mode
// against the values the inhibitor test uses. A failed listInhibitors records a test failure and
// answers false.
bool listed(const LogindClient& client, const QString& who) {
    auto inhibitors = client.listInhibitors();
    EXPECT_TRUE(inhibitors.ok()) << inhibitors.error().message.toStdString();
    if (!inhibitors) {
        return false;
    }
    for (const auto& row : inhibitors.value()) {
        if (row.who == who) {
            EXPECT_EQ(row.what.toStdString(), "sleep:idle");
            EXPECT_EQ(row.why.toStdString(), "screen locked");
            EXPECT_EQ(row.mode.toStdString(), "block");
            return true;
        }
    }
    return false;
}

// An InhibitorLock keeps logind's inhibitor while held: moving it hands the inhibitor over without
// ending it, and release() ends it.
TEST_F(LogindClientTest, AnInhibitorLastsExactlyWhileItsLockIsHeld) {
    LogindClient client(QDBusConnection::systemBus());
    const QString who = QStringLiteral("Lumenvale test");
    auto lock = client.inhibit(QStringLiteral("sleep:idle"), who, QStringLiteral("screen locked"),
                               QStringLiteral("block"));
    ASSERT_TRUE(lock.ok()) << lock.error().message.toStdString();
    EXPECT_TRUE(lock.value().isHeld());
    EXPECT_TRUE(listed(client, who));

    InhibitorLock moved = std::move(lock.value());
    // The moved-from lock must report that it no longer holds anything.
    EXPECT_FALSE(lock.value().isHeld());
    EXPECT_TRUE(listed(client, who)) << "moving the lock must not end the inhibitor";

    moved.release();
    // Polls instead of checking once, giving the release time to reach the mock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listed(client, who); }, 5000));
}

TEST_F(LogindClientTest, ReadsLockedHintAndLidAndSetsBrightnessOnOurSession) {
    // LidClosed is added on the manager and SetBrightness (inputs "ssu", no outputs) on the
    // session before the client is built.
    ASSERT_TRUE(
        logind
            ->callMock(kManagerPath, QStringLiteral("AddProperty"),
                       {kManager, QStringLiteral("LidClosed"), QVariant::fromValue(QDBusVariant(true))})
            .type() == QDBusMessage::ReplyMessage);
    ASSERT_TRUE(logind->addMethod(kSessionPath, kSession, QStringLiteral("SetBrightness"),
                                  QStringLiteral("ssu"), QString(), QString()));
    LogindClient client(QDBusConnection::systemBus());

    // LockedHint is read first as false, then as true after the mock updates the session's
    // property.
    auto hint = client.lockedHint();
    ASSERT_TRUE(hint.ok()) << hint.error().message.toStdString();
    EXPECT_FALSE(hint.value());
    ASSERT_EQ(logind
                  ->callMock(kSessionPath, QStringLiteral("UpdateProperties"),
                             {kSession, QVariantMap{{QStringLiteral("LockedHint"), true}}})
                  .type(),
              QDBusMessage::ReplyMessage);
    hint = client.lockedHint();
    ASSERT_TRUE(hint.ok());
    EXPECT_TRUE(hint.value());

    // readLockedHint answers through a callback tied to `context`; the optional records whether,
    // and with what, it was called.
    std::optional<Result<bool, LogindError>> asyncHint;
    QObject context;
    client.readLockedHint(&context, [&](Result<bool, LogindError> answer) { asyncHint = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asyncHint.has_value(); }, 5000));
    ASSERT_TRUE(asyncHint->ok());
    EXPECT_TRUE(asyncHint->value());

    auto lid = client.lidClosed();
    ASSERT_TRUE(lid.ok()) << lid.error().message.toStdString();
    EXPECT_TRUE(lid.value());

    // Asks for raw level 42; the mock's call log on the session path must end with
    // SetBrightness("backlight", "acpi_video0", 42).
    auto set = client.setBrightness(QStringLiteral("backlight"), QStringLiteral("acpi_video0"), 42);
    ASSERT_TRUE(set.ok()) << set.error().message.toStdString();
    const auto calls = logind->calls(kSessionPath);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().method.toStdString(), "SetBrightness");
    ASSERT_EQ(calls.back().args.size(), 3);
    EXPECT_EQ(calls.back().args[0].toString().toStdString(), "backlight");
    EXPECT_EQ(calls.back().args[1].toString().toStdString(), "acpi_video0");
    EXPECT_EQ(calls.back().args[2].toUInt(), 42u);
}

// Uses no fixture, so no mock is started.
TEST(LogindClientWithoutLogind, FailsEveryCallAndFallsBackToTheAutoSession) {
    // Set here because no fixture runs; with c1 named but logind absent, the client must still
    // fall back to the auto session.
    qputenv("XDG_SESSION_ID", "c1");
    // A 2000 ms timeout bounds each failing call.
    LogindClient client(QDBusConnection::systemBus(), std::chrono::milliseconds(2000));
    EXPECT_TRUE(client.ownerName().isEmpty());
    EXPECT_EQ(client.sessionPath().toStdString(), "/org/freedesktop/login1/session/auto");
    EXPECT_FALSE(client
                     .inhibit(QStringLiteral("sleep"), QStringLiteral("x"), QStringLiteral("y"),
                              QStringLiteral("block"))
                     .ok());
    EXPECT_FALSE(client.listInhibitors().ok());
    EXPECT_FALSE(client.lockedHint().ok());
    EXPECT_FALSE(client.lidClosed().ok());
}

}  // namespace
}  // namespace lumenvale
