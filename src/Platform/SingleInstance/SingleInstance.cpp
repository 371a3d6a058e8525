#include "Platform/SingleInstance/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Services/FileLog.h"

namespace lumenvale {
namespace {

const QByteArray kComeForward = QByteArrayLiteral("come-forward\n");
constexpr qint64 kLongestMessage = 64;

// A folder only we can enter: ours, and closed to group and others.
bool isPrivateFolder(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || !QDir::isAbsolutePath(path) ||
        ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString cacheFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.cache");
    }
    const QString folder = base + QStringLiteral("/Lumenvale");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

// The name /proc gives the program of `pid`, as the lock file records it.
QString programOf(qint64 pid) {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

struct Holder {
    qint64 pid = 0;
    bool elsewhere = false;  // on another machine that shares the folder: whether it lives is unknown
};

// Who holds the lock, when its file can be read and names a live process of ours (this one included).
std::optional<Holder> liveHolder(const SingleInstance::Location& location) {
    QLockFile lock(location.lockFile);
    qint64 pid = 0;
    QString host;
    QString program;
    if (!lock.getLockInfo(&pid, &host, &program) || pid <= 1) {
        return std::nullopt;
    }
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) {
        return Holder{pid, true};
    }
    if (pid != QCoreApplication::applicationPid() &&
        (::kill(static_cast<pid_t>(pid), 0) != 0 || programOf(pid) != program)) {
        return std::nullopt;  // gone, or the number now belongs to another program
    }
    return Holder{pid, false};
}

// What keeps the lock file from being made or taken over, in the system's words.
std::string whyLockFails(const QString& lockFile) {
    const QByteArray path = QFile::encodeName(lockFile);
    const QByteArray folder = QFile::encodeName(QFileInfo(lockFile).absolutePath());
    struct stat info {};
    int error = 0;
    if (::stat(folder.constData(), &info) != 0) {
        error = errno;
    } else if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
    } else if (::access(path.constData(), F_OK) == 0) {
        error = ::access(path.constData(), R_OK | W_OK) == 0 ? 0 : errno;
    } else if (::access(folder.constData(), W_OK | X_OK) != 0) {
        error = errno;
    }
    return "cannot create the instance lock file " + path.toStdString() + ": " +
           (error != 0 ? std::strerror(error)
                       : "it names no running instance and cannot be taken over (remove it)");
}

}  // namespace

SingleInstance::Location SingleInstance::forCurrentUser() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!isPrivateFolder(folder)) {
        folder = cacheFolder();
    }
    const QString base = folder + QLatin1Char('/') + QLatin1String(kInstanceKey);
    return {base + QStringLiteral(".lock"), base + QStringLiteral(".socket")};
}

SingleInstance::SingleInstance(Location location) : location_(std::move(location)) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
    }
}

SingleInstance::Claim SingleInstance::acquire() {
    failure_.clear();
    lock_ = std::make_unique<QLockFile>(location_.lockFile);
    // Never stale by age: only when the process that holds it is gone.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        // A lock whose holder is gone but that could not be taken over, or that cannot be read, is no
        // instance: saying so would end this start with nothing running.
        const bool held = lock_->error() == QLockFile::LockFailedError && liveHolder(location_);
        lock_.reset();
        if (held) {
            return Claim::heldByAnother;
        }
        failure_ = whyLockFails(location_.lockFile);
        return Claim::failed;
    }
    // We hold the lock, so a socket left at the path is a dead instance's.
    QLocalServer::removeServer(location_.socket);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(4);
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    if (!server_->listen(location_.socket)) {
        fileLog("Cannot listen for later starts of Lumenvale: " + server_->errorString().toStdString(),
                FileLogLevel::warning);
        server_.reset();
    }
    return Claim::acquired;
}

bool SingleInstance::isListening() const {
    return server_ && server_->isListening();
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kLongestMessage) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            const QByteArray message = socket->readLine(kLongestMessage);
            socket->disconnectFromServer();
            if (message == kComeForward) {
                emit comeForwardRequested();
            }
        });
    }
}

bool SingleInstance::askRunningInstanceToComeForward(int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(location_.socket);
        if (socket.waitForConnected(std::max<qint64>(1, std::min<qint64>(250, deadline.remainingTime())))) {
            socket.write(kComeForward);
            const bool written = socket.waitForBytesWritten(std::max<qint64>(1, deadline.remainingTime()));
            socket.disconnectFromServer();
            return written;
        }
        // The running instance takes the lock before it listens: give it a moment.
        QThread::msleep(50);
    }
    return false;
}

std::optional<qint64> SingleInstance::runningInstance(const Location& location) {
    const auto holder = liveHolder(location);
    if (!holder || holder->elsewhere || holder->pid == QCoreApplication::applicationPid()) {
        return std::nullopt;
    }
    return holder->pid;
}

}  // namespace lumenvale
