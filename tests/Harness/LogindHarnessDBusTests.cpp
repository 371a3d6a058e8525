/*
 * Checks the logind mock that later tests run against on the system bus. One test takes a sleep
 * inhibitor through Inhibit and watches ListInhibitors show it only while the returned fd stays
 * open. The other adds a method to the mock, calls it and reads back the recorded call, then has
 * the mock emit PrepareForSleep and catches it through a Qt signal spy. Each test starts its own
 * DBusMockProcess and talks to it through callManager, whose calls block, so every step finishes
 * before the next begins.
 */
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QObject>
#include <QSignalSpy>
#include <QThread>

#include <optional>

#include <gtest/gtest.h>

#include "support/QtDBusMockProcess.h"

namespace {

using lumenvale::testing::DBusMockProcess;

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kWho = QStringLiteral("Lumenvale harness");

// Sends a blocking call to the Manager interface on the system bus; callers check the reply type
// before reading arguments, since a failed or timed-out call comes back as an error message, not a
// reply.
QDBusMessage callManager(const QString& method, const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kPath, kManager, method);
    call.setArguments(args);
    return QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
}

// ListInhibitors answers a(ssssuu): what, who, why, mode, uid, pid.
bool ourInhibitorListed() {
    // A failed call is recorded as a test failure and counted as not listed, so the polling loop
    // below still ends.
    const QDBusMessage reply = callManager(QStringLiteral("ListInhibitors"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        ADD_FAILURE() << "ListInhibitors: " << reply.errorMessage().toStdString();
        return false;
    }
    bool listed = false;
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    // Every field of each struct is read, even the unused uid and pid, so the stream stays aligned
    // on the next entry.
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        // A match only sets the flag; the loop still reads the array to its end so endArray is
        // reached with nothing left over.
        listed = listed || (who == kWho && what == QLatin1String("sleep") && mode == QLatin1String("block"));
    }
    list.endArray();
    return listed;
}

TEST(LogindHarness, ListsAnInhibitorExactlyWhileItsFdIsOpen) {
    DBusMockProcess logind(DBusMockProcess::Bus::System, QStringLiteral("logind"));
    ASSERT_TRUE(logind.ready());
    EXPECT_EQ(logind.busName().toStdString(), kLogind.toStdString());
    EXPECT_FALSE(ourInhibitorListed());

    // Held in an optional so that reset() can destroy the reply, and the fd inside it, partway
    // through the test.
    std::optional<QDBusMessage> inhibit = callManager(
        QStringLiteral("Inhibit"),
        {QStringLiteral("sleep"), kWho, QStringLiteral("harness check"), QStringLiteral("block")});
    ASSERT_EQ(inhibit->type(), QDBusMessage::ReplyMessage) << inhibit->errorMessage().toStdString();
    ASSERT_TRUE(inhibit->arguments().value(0).value<QDBusUnixFileDescriptor>().isValid());
    EXPECT_TRUE(ourInhibitorListed());

    // The reply holds the only copy of the fd; dropping it closes the fd.
    inhibit.reset();
    // Release may not show at once, so ListInhibitors is polled every 10 ms for up to five seconds
    // before the final check.
    QDeadlineTimer deadline(5000);
    while (ourInhibitorListed() && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    EXPECT_FALSE(ourInhibitorListed()) << "the inhibitor outlived its fd";
}

// Bridges the D-Bus signal to a Qt signal a QSignalSpy can watch; QDBusConnection::connect takes
// the slot by its SLOT() signature, and prepareForSleep forwards its argument unchanged as
// received.
class SleepSignalReceiver : public QObject {
    Q_OBJECT

signals:
    void received(bool start);

public slots:
    void prepareForSleep(bool start) { emit received(start); }
};

// The helpers later tests script logind with: added methods answer and are recorded, and signals arrive
// with the types the signature gives them.
TEST(LogindHarness, MockAddsMethodsEmitsSignalsAndRecordsCalls) {
    DBusMockProcess logind(DBusMockProcess::Bus::System, QStringLiteral("logind"));
    ASSERT_TRUE(logind.ready());
    const QString path = logind.mainObjectPath();

    // Takes 's' and 'u', returns 's'; the body multiplies its two arguments, so ("ab", 2) comes
    // back as "abab".
    ASSERT_TRUE(logind.addMethod(path, kManager, QStringLiteral("HarnessEcho"), QStringLiteral("su"),
                                 QStringLiteral("s"), QStringLiteral("ret = args[0] * args[1]")));
    // Clearing first leaves only the echo call in the record, which the size check of one depends
    // on.
    ASSERT_TRUE(logind.clearCalls(path));
    const QDBusMessage echo = callManager(QStringLiteral("HarnessEcho"), {QStringLiteral("ab"), 2u});
    ASSERT_EQ(echo.type(), QDBusMessage::ReplyMessage) << echo.errorMessage().toStdString();
    EXPECT_EQ(echo.arguments().value(0).toString().toStdString(), "abab");

    const auto calls = logind.calls(path);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method.toStdString(), "HarnessEcho");
    ASSERT_EQ(calls[0].args.size(), 2);
    EXPECT_EQ(calls[0].args[0].toString().toStdString(), "ab");
    EXPECT_EQ(calls[0].args[1].toUInt(), 2u);
    ASSERT_TRUE(logind.clearCalls(path));
    EXPECT_TRUE(logind.calls(path).empty());

    SleepSignalReceiver receiver;
    QSignalSpy spy(&receiver, &SleepSignalReceiver::received);
    // The connection is made before the mock emits; a signal sent earlier would not reach the spy.
    ASSERT_TRUE(QDBusConnection::systemBus().connect(
        kLogind, kPath, kManager, QStringLiteral("PrepareForSleep"), &receiver, SLOT(prepareForSleep(bool))));
    ASSERT_TRUE(
        logind.emitSignal(path, kManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {true}));
    // Waits up to five seconds; the "b" signature is what makes the argument arrive as a bool
    // true.
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(spy.at(0).at(0).toBool());
}

}  // namespace

#include "LogindHarnessDBusTests.moc"
