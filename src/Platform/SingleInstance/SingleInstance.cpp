#include "Platform/SingleInstance/SingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Services/FileLog.h"

namespace lumenvale {
namespace {

const QByteArray kComeForward = QByteArrayLiteral("come-forward\n");
constexpr qsizetype kLongestMessage = 64;
constexpr int kPendingConnections = 4;
// A start makes its lock file and then writes its pid into it: until then the file names nobody.
constexpr qint64 kLockBeingMadeForMs = 1000;
// How long a start waits for another start to finish its lock file before it takes that one for the
// instance; and how often it looks meanwhile.
constexpr int kRacingStartPatienceMs = 2000;
constexpr unsigned long kRacingStartPollMs = 20;

// The address of the socket at `path`; none when the path is too long for one.
std::optional<sockaddr_un> addressOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        return std::nullopt;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return address;
}

// A later start's connection: read until it has sent a line, then closed. More than a message's length
// without a line is no request, and is cut off.
class Connection final : public QObject {
public:
    Connection(int fd, QObject* parent, std::function<void()> onRequest)
        : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read), onRequest_(std::move(onRequest)) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    }
    ~Connection() override {
        notifier_.setEnabled(false);
        ::close(fd_);
    }

private:
    void read() {
        char chunk[kLongestMessage + 1];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        if (got > 0) {
            received_.append(chunk, got);
        }
        const qsizetype end = received_.indexOf('\n');
        if (end >= 0 && end < kLongestMessage) {
            finish();
            if (received_.left(end + 1) == kComeForward) {
                onRequest_();
            }
            return;
        }
        if (got <= 0 || received_.size() > kLongestMessage) {
            finish();
        }
    }
    void finish() {
        notifier_.setEnabled(false);
        deleteLater();
    }

    int fd_;
    QSocketNotifier notifier_;
    std::function<void()> onRequest_;
    QByteArray received_;
};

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

// Whether another start may still be making the lock file: it made it less than a second ago, or holds it
// locked while it writes (QLockFile locks the file before it writes the pid). A file gone since counts too:
// the next try takes it.
bool isBeingMade(const QString& lockFile) {
    const QFileInfo file(lockFile);
    if (!file.exists()) {
        return true;
    }
    if (std::abs(file.lastModified().msecsTo(QDateTime::currentDateTime())) < kLockBeingMadeForMs) {
        return true;
    }
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    // Closing the descriptor gives back the shared lock, should this take it.
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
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
    closeServer();
}

void SingleInstance::closeServer() {
    if (server_ < 0) {
        return;
    }
    serverNotifier_.reset();
    ::close(server_);
    server_ = -1;
    ::unlink(QFile::encodeName(location_.socket).constData());
}

SingleInstance::Claim SingleInstance::acquire() {
    failure_.clear();
    lock_ = std::make_unique<QLockFile>(location_.lockFile);
    // Never stale by age: only when the process that holds it is gone.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer patience(kRacingStartPatienceMs);
    while (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            if (liveHolder(location_)) {
                lock_.reset();
                return Claim::heldByAnother;
            }
            // A start racing this one holds the lock before its pid is in the file: wait for it, and past
            // our patience take it for the instance, as it soon will be.
            if (isBeingMade(location_.lockFile)) {
                if (patience.hasExpired()) {
                    lock_.reset();
                    return Claim::heldByAnother;
                }
                QThread::msleep(kRacingStartPollMs);
                continue;
            }
        }
        // A lock whose holder is gone but that could not be taken over, or that cannot be read, is no
        // instance: saying so would end this start with nothing running.
        lock_.reset();
        failure_ = whyLockFails(location_.lockFile);
        return Claim::failed;
    }
    if (!listen()) {
        fileLog("Cannot listen for later starts of Lumenvale: " + std::string(std::strerror(errno)),
                FileLogLevel::warning);
        closeServer();
    }
    return Claim::acquired;
}

bool SingleInstance::listen() {
    const auto address = addressOf(location_.socket);
    if (!address) {
        errno = ENAMETOOLONG;
        return false;
    }
    // We hold the lock, so a socket left at the path is a dead instance's.
    ::unlink(address->sun_path);
    server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (server_ < 0) {
        return false;
    }
    // Closed to everyone else before it accepts anything.
    if (::bind(server_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(server_, kPendingConnections) != 0) {
        return false;
    }
    serverNotifier_ = std::make_unique<QSocketNotifier>(server_, QSocketNotifier::Read);
    connect(serverNotifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::onConnection);
    return true;
}

bool SingleInstance::isListening() const {
    return server_ >= 0;
}

void SingleInstance::onConnection() {
    while (true) {
        const int fd = ::accept4(server_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        new Connection(fd, this, [this] { emit comeForwardRequested(); });
    }
}

bool SingleInstance::askRunningInstanceToComeForward(int timeoutMs) const {
    const auto address = addressOf(location_.socket);
    const QDeadlineTimer deadline(timeoutMs);
    while (address && !deadline.hasExpired()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            // A few bytes on a fresh local connection: they fit its buffer at once.
            const ssize_t sent = ::send(fd, kComeForward.constData(), kComeForward.size(), MSG_NOSIGNAL);
            ::close(fd);
            return sent == kComeForward.size();
        }
        if (fd >= 0) {
            ::close(fd);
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
