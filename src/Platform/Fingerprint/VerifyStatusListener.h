#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include "Platform/Fingerprint/VerifyEvent.h"
#include "Runtime/AsyncStream.h"

namespace lumenvale {

// Feeds the VerifyStatus signals of one device, and the end of the time allowed, into a stream, and tells
// `onRejection` of each finger that does not match the moment the signal comes. Lives on the main thread.
class VerifyStatusListener : public QObject {
    Q_OBJECT
public:
    // Signals are taken only from `owner`, the unique name that fprintd had when the reader was looked up.
    VerifyStatusListener(QDBusConnection bus, QString devicePath, QString owner,
                         std::chrono::milliseconds timeout, AsyncStream<VerifyEvent>::Continuation events,
                         std::function<void()> onRejection);
    ~VerifyStatusListener() override;

    // Unsubscribes, stops the timer and forgets the handler. Safe inside the handler itself.
    void stop();

    // Stops the listener and deletes it at the next turn of the event loop: the rejection handler may
    // end the verification that owns the listener while the listener's slot is still running.
    struct Release {
        void operator()(VerifyStatusListener* listener) const;
    };
    using Owner = std::unique_ptr<VerifyStatusListener, Release>;

private slots:
    void onVerifyStatus(const QString& result, bool done, const QDBusMessage& message);

private:
    QDBusConnection bus_;
    QString devicePath_;
    QString owner_;
    AsyncStream<VerifyEvent>::Continuation events_;
    std::function<void()> onRejection_;
    QTimer timer_;
    bool connected_ = false;
};

}  // namespace lumenvale
