/*
 * Wraps logind on the system bus: blocking method and property calls, an asynchronous LockedHint
 * read, inhibitor locks, and forwarding of session and sleep signals. Every blocking call goes
 * through call(), which turns a disconnected bus or an error reply into a LogindError. Incoming
 * signals are re-emitted only when their sender is the current owner of the logind name as tracked
 * by BusNameOwner. The session path is looked up at construction and again whenever logind gains
 * an owner, and followSession moves the Lock, Unlock and PropertiesChanged subscriptions to the
 * new path.
 */
#include "Platform/DBus/LogindClient.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include "Platform/DBus/BusNameOwner.h"

namespace lumenvale {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// A logind alias for the caller's own session, used as the last fallback path.
const QString kAutoSession = QStringLiteral("/org/freedesktop/login1/session/auto");

// For a normal reply with no arguments, as in readLockedHint, both fields come out empty.
LogindError errorOf(const QDBusMessage& reply) {
    return LogindError{reply.errorName(), reply.errorMessage()};
}

// Reports a reply of the wrong shape under the standard InvalidSignature name, for example
// "unexpected reply to LockedHint".
LogindError malformed(const QString& what) {
    return LogindError{QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature"),
                       QStringLiteral("unexpected reply to ") + what};
}

// Properties.Get answers a variant; QtDBus may hand it over still wrapped.
QVariant unwrap(QVariant value) {
    if (value.canConvert<QDBusVariant>()) {
        return value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

LogindClient::LogindClient(const QDBusConnection& bus, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), bus_(bus), timeout_(timeout), owner_(new BusNameOwner(bus, kService, timeout, this)) {
    // The manager path never changes, so PrepareForSleep is subscribed once here, and the slot
    // checks the sender.
    bus_.connect(QString(), kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                 SLOT(onPrepareForSleep(bool, QDBusMessage)));
    // May make up to four blocking calls, each bounded by timeout, before the constructor returns;
    // owner_ was already filled by the initializer list.
    followSession(lookUpSessionPath());
    // logind (re)appearing may give our session a path we could not find before.
    connect(owner_, &BusNameOwner::ownerChanged, this, [this](const QString& newOwner) {
        // When the owner vanishes, the old path and subscriptions stay in place, and only a new
        // owner triggers a fresh lookup.
        if (!newOwner.isEmpty()) {
            followSession(lookUpSessionPath());
        }
        // Emitted both when logind appears and when it vanishes.
        emit ownerChanged();
    });
}

// owner_ is a Qt child of this object and is destroyed with it.
LogindClient::~LogindClient() = default;

LogindClient& LogindClient::shared() {
    // Created on first use and never deleted; the language runs this lambda once even when the
    // first calls are concurrent.
    static LogindClient* const instance = [] {
        auto* client = new LogindClient(QDBusConnection::systemBus());
        // When first used off the application thread, the client and its children move there so
        // that slots and signals run on that thread; without an application object it stays where
        // it was made.
        if (auto* app = QCoreApplication::instance(); app && client->thread() != app->thread()) {
            client->moveToThread(app->thread());
        }
        return client;
    }();
    return *instance;
}

QString LogindClient::ownerName() const {
    return owner_->owner();
}

// Returns a copy taken under the lock, since followSession may replace the path at any time.
QString LogindClient::sessionPath() const {
    std::lock_guard lock(mutex_);
    return sessionPath_;
}

Result<QDBusMessage, LogindError> LogindClient::call(QDBusMessage message) const {
    if (!bus_.isConnected()) {
        return Result<QDBusMessage, LogindError>::failure(
            LogindError{QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                        QStringLiteral("not connected to the system bus")});
    }
    QDBusMessage reply = bus_.call(message, QDBus::Block, static_cast<int>(timeout_.count()));
    // Anything other than a method return, including an error or a timeout, becomes a failure
    // carrying the reply's error name and text.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return Result<QDBusMessage, LogindError>::failure(errorOf(reply));
    }
    return reply;
}

// Reads one property through Properties.Get on path, and a reply without arguments counts as
// malformed under the property's name.
Result<QVariant, LogindError> LogindClient::property(const QString& path, const QString& interface,
                                                     const QString& name) const {
    QDBusMessage get = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("Get"));
    get << interface << name;
    auto reply = call(get);
    if (!reply) {
        return Result<QVariant, LogindError>::failure(reply.error());
    }
    if (reply.value().arguments().isEmpty()) {
        return Result<QVariant, LogindError>::failure(malformed(name));
    }
    return unwrap(reply.value().arguments().constFirst());
}

// Tries XDG_SESSION_ID, then the session of this process id, then the id behind the auto alias,
// and returns the alias path itself only when all three fail.
QString LogindClient::lookUpSessionPath() const {
    // A failed call or an empty reply gives an empty string, which moves the search on to the next
    // source.
    auto pathFrom = [](const Result<QDBusMessage, LogindError>& reply) -> QString {
        if (!reply || reply.value().arguments().isEmpty()) {
            return {};
        }
        return reply.value().arguments().constFirst().value<QDBusObjectPath>().path();
    };
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (!sessionId.isEmpty()) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSession"));
        get << sessionId;
        if (QString path = pathFrom(call(get)); !path.isEmpty()) {
            return path;
        }
    }
    QDBusMessage byPid =
        QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSessionByPID"));
    // The process id is sent as an unsigned 32-bit value, the type GetSessionByPID takes.
    byPid << static_cast<quint32>(::getpid());
    if (QString path = pathFrom(call(byPid)); !path.isEmpty()) {
        return path;
    }
    // "auto" serves method calls, but logind emits our session's signals on its real path.
    if (auto id = property(kAutoSession, kSession, QStringLiteral("Id"));
        id && !id.value().toString().isEmpty()) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSession"));
        get << id.value().toString();
        if (QString path = pathFrom(call(get)); !path.isEmpty()) {
            return path;
        }
    }
    // The alias still answers method calls, but session signals may be missed on it.
    return kAutoSession;
}

// Swaps the path under the lock and does the bus work after releasing it; an unchanged path
// returns early, so a repeated lookup with the same result keeps the existing subscriptions.
void LogindClient::followSession(const QString& path) {
    QString previous;
    {
        std::lock_guard lock(mutex_);
        if (sessionPath_ == path) {
            return;
        }
        previous = std::exchange(sessionPath_, path);
    }
    // The first call has no previous path, so nothing is disconnected; otherwise the old matches
    // go before the new ones are added.
    if (!previous.isEmpty()) {
        bus_.disconnect(QString(), previous, kSession, QStringLiteral("Lock"), this,
                        SLOT(onSessionLock(QDBusMessage)));
        bus_.disconnect(QString(), previous, kSession, QStringLiteral("Unlock"), this,
                        SLOT(onSessionUnlock(QDBusMessage)));
        bus_.disconnect(QString(), previous, kProperties, QStringLiteral("PropertiesChanged"), this,
                        SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    }
    // No sender in the match rule: every candidate reaches the slots, which check the sender themselves.
    bus_.connect(QString(), path, kSession, QStringLiteral("Lock"), this, SLOT(onSessionLock(QDBusMessage)));
    bus_.connect(QString(), path, kSession, QStringLiteral("Unlock"), this,
                 SLOT(onSessionUnlock(QDBusMessage)));
    bus_.connect(QString(), path, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
}

// message.service() is the signal's unique sender name, so comparing it with the tracked owner
// drops signals sent by other bus clients.
bool LogindClient::fromLogind(const QDBusMessage& message) const {
    return owner_->isOwner(message.service());
}

void LogindClient::onSessionLock(const QDBusMessage& message) {
    if (fromLogind(message)) {
        emit lockRequested();
    }
}

void LogindClient::onSessionUnlock(const QDBusMessage& message) {
    if (fromLogind(message)) {
        emit unlockRequested();
    }
}

void LogindClient::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList& invalidated, const QDBusMessage& message) {
    // PropertiesChanged also arrives for other interfaces on the session path, so only Session
    // changes pass.
    if (!fromLogind(message) || interface != kSession) {
        return;
    }
    const QString hint = QStringLiteral("LockedHint");
    // An invalidated LockedHint carries no value, so listeners are only told to read it again,
    // through lockedHint() or readLockedHint().
    if (changed.contains(hint) || invalidated.contains(hint)) {
        emit lockedHintChanged();
    }
}

void LogindClient::onPrepareForSleep(bool start, const QDBusMessage& message) {
    if (fromLogind(message)) {
        // logind sends true before sleep and false after resume.
        emit prepareForSleep(start);
    }
}

// logind answers with a file descriptor, and the inhibitor lasts as long as any copy of it stays
// open.
Result<InhibitorLock, LogindError> LogindClient::inhibit(const QString& what, const QString& who,
                                                         const QString& why, const QString& mode) const {
    QDBusMessage request =
        QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("Inhibit"));
    request << what << who << why << mode;
    auto reply = call(request);
    if (!reply) {
        return Result<InhibitorLock, LogindError>::failure(reply.error());
    }
    const auto arguments = reply.value().arguments();
    // A reply without arguments is treated like an invalid descriptor.
    const auto descriptor = arguments.isEmpty() ? QDBusUnixFileDescriptor()
                                                : arguments.constFirst().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid()) {
        return Result<InhibitorLock, LogindError>::failure(malformed(QStringLiteral("Inhibit")));
    }
    // The reply owns its copy of the fd and closes it when it goes; keep one of our own.
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    // Duplication can fail, for instance when the process has no free descriptors, and then no
    // lock is returned.
    if (fd < 0) {
        return Result<InhibitorLock, LogindError>::failure(
            LogindError{QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"),
                        QStringLiteral("could not keep the inhibitor's file descriptor")});
    }
    return InhibitorLock(fd);
}

Result<std::vector<LogindInhibitor>, LogindError> LogindClient::listInhibitors() const {
    using ListResult = Result<std::vector<LogindInhibitor>, LogindError>;
    auto reply = call(
        QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("ListInhibitors")));
    if (!reply) {
        return ListResult::failure(reply.error());
    }
    const auto arguments = reply.value().arguments();
    if (arguments.isEmpty() || !arguments.constFirst().canConvert<QDBusArgument>()) {
        return ListResult::failure(malformed(QStringLiteral("ListInhibitors")));
    }
    const auto list = arguments.constFirst().value<QDBusArgument>();
    // The signature is checked before reading so the extraction below matches the fields; each row
    // holds what, who, why, mode, uid and pid in that order.
    if (list.currentSignature() != QLatin1String("a(ssssuu)")) {
        return ListResult::failure(malformed(QStringLiteral("ListInhibitors")));
    }
    std::vector<LogindInhibitor> inhibitors;
    // An empty array yields an empty vector, which still counts as success.
    list.beginArray();
    while (!list.atEnd()) {
        LogindInhibitor row;
        list.beginStructure();
        list >> row.what >> row.who >> row.why >> row.mode >> row.uid >> row.pid;
        list.endStructure();
        inhibitors.push_back(std::move(row));
    }
    list.endArray();
    return inhibitors;
}

Result<bool, LogindError> LogindClient::lidClosed() const {
    // LidClosed is a manager property, so it does not depend on the session path.
    auto value = property(kManagerPath, kManager, QStringLiteral("LidClosed"));
    if (!value) {
        return Result<bool, LogindError>::failure(value.error());
    }
    return value.value().toBool();
}

Result<void, LogindError> LogindClient::setBrightness(const QString& subsystem, const QString& name,
                                                      std::uint32_t value) const {
    QDBusMessage request =
        QDBusMessage::createMethodCall(kService, sessionPath(), kSession, QStringLiteral("SetBrightness"));
    // The value goes over the bus as an unsigned 32-bit integer, with subsystem and name picking
    // the device.
    request << subsystem << name << static_cast<quint32>(value);
    auto reply = call(request);
    if (!reply) {
        return Result<void, LogindError>::failure(reply.error());
    }
    return Result<void, LogindError>::success();
}

Result<bool, LogindError> LogindClient::lockedHint() const {
    // A blocking read of the session's LockedHint, bounded by timeout_ like every other call.
    auto value = property(sessionPath(), kSession, QStringLiteral("LockedHint"));
    if (!value) {
        return Result<bool, LogindError>::failure(value.error());
    }
    return value.value().toBool();
}

// Asks without blocking, and done runs on context's thread once a reply or timeout arrives; if
// context is destroyed first, the watcher goes with it and done never runs.
void LogindClient::readLockedHint(QObject* context,
                                  std::function<void(Result<bool, LogindError>)> done) const {
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, sessionPath(), kProperties, QStringLiteral("Get"));
    get << kSession << QStringLiteral("LockedHint");
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(get, static_cast<int>(timeout_.count())), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)](QDBusPendingCallWatcher*) {
                         // deleteLater keeps the watcher alive until this lambda returns, so
                         // reading its reply below remains valid.
                         watcher->deleteLater();
                         const QDBusMessage reply = watcher->reply();
                         // An error reply fails with its D-Bus error, and a normal reply without
                         // arguments fails with empty error fields.
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                             done(Result<bool, LogindError>::failure(errorOf(reply)));
                             return;
                         }
                         // Unwrapped the same way as in property(), so both read paths see a plain
                         // bool.
                         done(unwrap(reply.arguments().constFirst()).toBool());
                     });
}

}  // namespace lumenvale
