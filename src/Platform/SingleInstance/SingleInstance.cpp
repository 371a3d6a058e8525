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
#include <csignal>
#include <cstdlib>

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

bool SingleInstance::acquire() {
    lock_ = std::make_unique<QLockFile>(location_.lockFile);
    // Never stale by age: only when the process that holds it is gone.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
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
    return true;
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
    QLockFile lock(location.lockFile);
    qint64 pid = 0;
    QString host;
    QString program;
    if (!lock.getLockInfo(&pid, &host, &program) || pid <= 1 || pid == QCoreApplication::applicationPid()) {
        return std::nullopt;
    }
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) {
        return std::nullopt;
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 || programOf(pid) != program) {
        return std::nullopt;  // gone, or the number now belongs to another program
    }
    return pid;
}

}  // namespace lumenvale
