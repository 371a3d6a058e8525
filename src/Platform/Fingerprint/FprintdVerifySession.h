#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace lumenvale {

// One claim of a fprintd device for verification. The blocking steps run on a worker thread; `close` may
// come from any thread at any time (the waiting task was cancelled) and still stops the verification and
// releases the device, even when it arrives while a step is in flight: that step's thread then does it.
class FprintdVerifySession : public std::enable_shared_from_this<FprintdVerifySession> {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    FprintdVerifySession(QDBusConnection bus, QString devicePath, std::chrono::milliseconds callTimeout);
    ~FprintdVerifySession();
    FprintdVerifySession(const FprintdVerifySession&) = delete;
    FprintdVerifySession& operator=(const FprintdVerifySession&) = delete;

    // Claim(""), then VerifyStart("any"). Each call waits until `deadline` at most. An error when it failed.
    std::optional<QDBusError> begin(Deadline deadline);
    // VerifyStop, then VerifyStart("any"): fprintd ends a verification at every final status.
    std::optional<QDBusError> restart(Deadline deadline);

    // VerifyStop while verifying, then Release while claimed; once. With `wait`, blocks for the replies;
    // without, only sends (for the main thread).
    void close(bool wait);

    bool isClosed() const;

private:
    enum class Step { claim, start, stop };
    std::optional<QDBusError> run(Step step, Deadline deadline);
    void cleanUp(bool verifying, bool claimed, bool wait) const;

    QDBusConnection bus_;
    QString devicePath_;
    std::chrono::milliseconds callTimeout_;

    mutable std::mutex mutex_;
    bool claimed_ = false;
    bool verifying_ = false;
    bool closed_ = false;
    bool busy_ = false;
};

// Closes the session when the awaiting task's frame goes away, cancellation included.
class FprintdSessionGuard {
public:
    explicit FprintdSessionGuard(std::shared_ptr<FprintdVerifySession> session)
        : session_(std::move(session)) {}
    ~FprintdSessionGuard() {
        if (session_) {
            session_->close(false);
        }
    }
    FprintdSessionGuard(const FprintdSessionGuard&) = delete;
    FprintdSessionGuard& operator=(const FprintdSessionGuard&) = delete;

private:
    std::shared_ptr<FprintdVerifySession> session_;
};

}  // namespace lumenvale
