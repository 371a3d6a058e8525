#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QLockFile;
class QSocketNotifier;

namespace lumenvale {

// One instance per user: whoever holds the lock file runs, and listens on a local socket beside it for
// later starts, which ask it to come forward and quit. A lock left by an instance that was killed is
// stale (its process is gone) and is taken over; so is its socket. A lock file that a start racing this one
// is still making (less than a second old, or locked while its pid is written) is held: the start waits
// briefly for it, then takes it for the instance. The socket is a plain Unix one: Qt's
// local sockets would load Qt Network and the Kerberos and proxy libraries it brings, 1.3 MB of a
// program that exchanges one line.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The key of the instance: the identifier the app has always had.
    static constexpr const char* kInstanceKey = "com.veskari.Lumenvale";

    struct Location {
        QString lockFile;
        QString socket;
    };
    // In $XDG_RUNTIME_DIR when it is a private folder of ours, else in the cache folder
    // ($XDG_CACHE_HOME or ~/.cache, under Lumenvale).
    static Location forCurrentUser();

    explicit SingleInstance(Location location);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim {
        acquired,       // this process is now the instance: it holds the lock and listens for later starts
        heldByAnother,  // a live instance holds the lock, or another start is still making it
        failed,         // the lock file cannot be made or taken over: failure() says why and where
    };
    Claim acquire();
    const std::string& failure() const { return failure_; }
    bool isListening() const;

    // As a later start: asks the running instance to come forward. False when it could not be reached
    // within `timeoutMs` (it may still be starting).
    bool askRunningInstanceToComeForward(int timeoutMs = 2000) const;

    // The running instance's process, when a live process other than this one holds the lock.
    static std::optional<qint64> runningInstance(const Location& location);

signals:
    void comeForwardRequested();

private:
    bool listen();
    void onConnection();
    void closeServer();

    Location location_;
    std::string failure_;
    std::unique_ptr<QLockFile> lock_;
    int server_ = -1;
    std::unique_ptr<QSocketNotifier> serverNotifier_;
};

}  // namespace lumenvale
