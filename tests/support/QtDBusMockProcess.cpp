/*
 * Runs python-dbusmock as a child process on one of the fixture's private buses and drives it
 * through the mock's own D-Bus interface. The constructor starts it at once. It refuses buses
 * outside the fixture, asks Python for the template's bus name and main object path when they were
 * not given, launches the mock and waits until that very process owns the name. A failure is
 * stored in error_ rather than thrown, so tests check ready() first. The other calls add methods,
 * emit signals, and read or clear the recorded calls, each as a blocking call to the mock's bus
 * name.
 */
#include "support/QtDBusMockProcess.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <utility>

#include <sys/prctl.h>

namespace lumenvale::testing {

namespace {

// An absolute interpreter path, so the mock and the template query do not depend on PATH.
constexpr auto kPython = "/usr/bin/python3";
constexpr auto kMockInterface = "org.freedesktop.DBus.Mock";

QString busVariable(DBusMockProcess::Bus bus) {
    return bus == DBusMockProcess::Bus::System ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")
                                               : QStringLiteral("DBUS_SESSION_BUS_ADDRESS");
}

// The mock must land on a bus whose socket lies in the fixture's own folder.
QString outsideFixtureReason(DBusMockProcess::Bus bus) {
    const QString fixtureDir = qEnvironmentVariable("LUMENVALE_TEST_FIXTURE_DIR");
    const QString address = qEnvironmentVariable(busVariable(bus).toUtf8().constData());
    // Both the fixture name and its folder must be set; an empty folder would let almost any
    // unix:path= address pass the next check.
    if (qEnvironmentVariable("LUMENVALE_TEST_FIXTURE") != QLatin1String("buses") || fixtureDir.isEmpty()) {
        return QStringLiteral("not inside the with-buses fixture");
    }
    // The trailing slash stops a sibling folder from passing: with the fixture at /tmp/f,
    // unix:path=/tmp/f/bus passes but unix:path=/tmp/fx/bus does not.
    if (!address.startsWith(QStringLiteral("unix:path=") + fixtureDir + QLatin1Char('/'))) {
        return busVariable(bus) + QStringLiteral(" is not the fixture's private bus");
    }
    return {};
}

}  // namespace

// Start results are not returned here; they reach the test through ready().
DBusMockProcess::DBusMockProcess(Options options) : options_(std::move(options)) {
    start();
}

DBusMockProcess::DBusMockProcess(Bus bus, const QString& templateName, const QVariantMap& parameters)
    : DBusMockProcess(Options{.bus = bus, .templateName = templateName, .parameters = parameters}) {}

// Asks the mock to end, and kills it only if it has not ended within three seconds.
DBusMockProcess::~DBusMockProcess() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

bool DBusMockProcess::fail(const QString& why) {
    error_ = why;
    return false;
}

bool DBusMockProcess::resolveTemplateNames() {
    // Names given in the options are kept. The template is consulted only when one of them is
    // missing, and then fills only the empty one.
    if (!options_.busName.isEmpty() && !options_.mainObjectPath.isEmpty()) {
        return true;
    }
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.setStandardInputFile(QProcess::nullDevice());
    // The script loads the template module and prints its BUS_NAME and MAIN_OBJ on two lines.
    query.start(kPython, {QStringLiteral("-c"),
                          QStringLiteral("import sys, dbusmock.mockobject as m\n"
                                         "t = m.load_module(sys.argv[1])\n"
                                         "print(t.BUS_NAME)\nprint(t.MAIN_OBJ)\n"),
                          options_.templateName});
    // A time-out, a crash or a non-zero exit all fail, with the script's stderr in the message.
    if (!query.waitForFinished(static_cast<int>(options_.startTimeout.count())) ||
        query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return fail(
            QStringLiteral("cannot read the bus name of template %1: %2")
                .arg(options_.templateName, QString::fromUtf8(query.readAllStandardError()).trimmed()));
    }
    const QStringList lines =
        QString::fromUtf8(query.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (lines.size() < 2) {
        return fail(QStringLiteral("template %1 names no BUS_NAME and MAIN_OBJ").arg(options_.templateName));
    }
    if (options_.busName.isEmpty()) {
        options_.busName = lines.at(0).trimmed();
    }
    if (options_.mainObjectPath.isEmpty()) {
        options_.mainObjectPath = lines.at(1).trimmed();
    }
    return true;
}

bool DBusMockProcess::start() {
    if (const QString reason = outsideFixtureReason(options_.bus); !reason.isEmpty()) {
        return fail(QStringLiteral("refusing to start dbusmock: ") + reason);
    }
    if (!resolveTemplateNames()) {
        return false;
    }

    // The mock runs as a module of the same interpreter, on the bus the options choose.
    QStringList arguments{
        QStringLiteral("-m"), QStringLiteral("dbusmock"),
        options_.bus == Bus::System ? QStringLiteral("--system") : QStringLiteral("--session"),
        QStringLiteral("--template"), options_.templateName};
    if (!options_.parameters.isEmpty()) {
        // Template parameters travel as a single compact JSON object after -p.
        arguments << QStringLiteral("-p")
                  << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(options_.parameters))
                                           .toJson(QJsonDocument::Compact));
    }
    // The mock logs every call on stdout; nobody reads it, and a full pipe would stall the mock.
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave the mock behind.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start(kPython, arguments);
    if (!process_.waitForStarted(static_cast<int>(options_.startTimeout.count()))) {
        return fail(QStringLiteral("cannot start %1: %2").arg(kPython, process_.errorString()));
    }

    // Owned by our process, not merely owned: a stale owner would answer for a mock that is not there.
    QDBusConnectionInterface* bus = connection().interface();
    const auto pid = static_cast<uint>(process_.processId());
    QDeadlineTimer deadline(options_.startTimeout);
    // Polls the owner's pid until it matches. waitForFinished(20) paces the loop by 20 ms and also
    // notices a mock that has died, which ends the wait at once with its exit status.
    while (!deadline.hasExpired()) {
        if (const QDBusReply<uint> owner = bus->servicePid(options_.busName);
            owner.isValid() && owner.value() == pid) {
            return true;
        }
        if (process_.state() == QProcess::NotRunning || process_.waitForFinished(20)) {
            return fail(QStringLiteral("dbusmock (template %1) exited with status %2 before owning %3")
                            .arg(options_.templateName)
                            .arg(process_.exitCode())
                            .arg(options_.busName));
        }
    }
    return fail(QStringLiteral("dbusmock (template %1) did not own %2 within %3 ms")
                    .arg(options_.templateName, options_.busName)
                    .arg(options_.startTimeout.count()));
}

::testing::AssertionResult DBusMockProcess::ready() const {
    // A start error is reported first, then a mock that has stopped since.
    if (!error_.isEmpty()) {
        return ::testing::AssertionFailure() << error_.toStdString();
    }
    if (process_.state() != QProcess::Running) {
        return ::testing::AssertionFailure() << "dbusmock is not running";
    }
    return ::testing::AssertionSuccess();
}

QDBusConnection DBusMockProcess::connection() const {
    return options_.bus == Bus::System ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

QDBusMessage DBusMockProcess::callMock(const QString& objectPath, const QString& method,
                                       const QVariantList& args) const {
    // Every helper goes through here: a blocking call to the mock interface on busName, bounded by
    // callTimeout, whose reply may be an error message.
    QDBusMessage message = QDBusMessage::createMethodCall(options_.busName, objectPath,
                                                          QString::fromLatin1(kMockInterface), method);
    message.setArguments(args);
    return connection().call(message, QDBus::Block, static_cast<int>(options_.callTimeout.count()));
}

::testing::AssertionResult DBusMockProcess::resultOf(const QDBusMessage& reply, const QString& what) const {
    // Only an error reply fails; its D-Bus error name and text become the assertion message.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return ::testing::AssertionFailure()
               << what.toStdString() << " failed: " << reply.errorName().toStdString() << ": "
               << reply.errorMessage().toStdString();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DBusMockProcess::addMethod(const QString& objectPath, const QString& interface,
                                                      const QString& name, const QString& inSignature,
                                                      const QString& outSignature,
                                                      const QString& code) const {
    // The five strings go to the mock's AddMethod unchanged; code is the body the mock runs when
    // the new method is called.
    return resultOf(
        callMock(objectPath, QStringLiteral("AddMethod"), {interface, name, inSignature, outSignature, code}),
        QStringLiteral("AddMethod %1.%2").arg(interface, name));
}

::testing::AssertionResult DBusMockProcess::emitSignal(const QString& objectPath, const QString& interface,
                                                       const QString& name, const QString& signature,
                                                       const QVariantList& args) const {
    // A QVariantList goes out as "av", one variant per value.
    return resultOf(callMock(objectPath, QStringLiteral("EmitSignal"),
                             {interface, name, signature, QVariant::fromValue(args)}),
                    QStringLiteral("EmitSignal %1.%2").arg(interface, name));
}

std::vector<DBusMockProcess::Call> DBusMockProcess::calls(const QString& objectPath) const {
    const QDBusMessage reply = callMock(objectPath, QStringLiteral("GetCalls"));
    // A failing GetCalls is recorded as a non-fatal test failure and yields no calls, so callers
    // get an empty list.
    if (auto result = resultOf(reply, QStringLiteral("GetCalls on ") + objectPath); !result) {
        ADD_FAILURE() << result.message();
        return {};
    }
    std::vector<Call> calls;
    // The reply is an array of (timestamp, method name, arguments) structures, read in that order
    // into each Call.
    const auto argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Call call;
        argument.beginStructure();
        argument >> call.timestamp >> call.method >> call.args;
        argument.endStructure();
        calls.push_back(std::move(call));
    }
    argument.endArray();
    return calls;
}

::testing::AssertionResult DBusMockProcess::clearCalls(const QString& objectPath) const {
    // Empties the mock's call record for objectPath, so later calls() see only what follows.
    return resultOf(callMock(objectPath, QStringLiteral("ClearCalls")),
                    QStringLiteral("ClearCalls on ") + objectPath);
}

}  // namespace lumenvale::testing
