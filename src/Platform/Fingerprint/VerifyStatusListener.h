#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include "Platform/Fingerprint/VerifyEvent.h"
#include "Runtime/AsyncStream.h"

namespace lumenvale {

// Feeds the VerifyStatus signals of one device, and the end of the time allowed, into a stream. Lives on
// the main thread; destroying it unsubscribes and stops the timer.
class VerifyStatusListener : public QObject {
    Q_OBJECT
public:
    // Signals are taken only from `owner`, the unique name that fprintd had when the reader was looked up.
    VerifyStatusListener(QDBusConnection bus, QString devicePath, QString owner,
                         std::chrono::milliseconds timeout, AsyncStream<VerifyEvent>::Continuation events);
    ~VerifyStatusListener() override;

private slots:
    void onVerifyStatus(const QString& result, bool done, const QDBusMessage& message);

private:
    QDBusConnection bus_;
    QString devicePath_;
    QString owner_;
    AsyncStream<VerifyEvent>::Continuation events_;
    QTimer timer_;
    bool connected_ = false;
};

}  // namespace lumenvale
