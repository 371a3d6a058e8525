#include "Platform/Fingerprint/VerifyStatusListener.h"

#include "Platform/Fingerprint/FprintdNames.h"

namespace lumenvale {

namespace {
const char* const kVerifyStatus = "VerifyStatus";
}

VerifyStatusListener::VerifyStatusListener(QDBusConnection bus, QString devicePath, QString owner,
                                           std::chrono::milliseconds timeout,
                                           AsyncStream<VerifyEvent>::Continuation events)
    : bus_(std::move(bus)),
      devicePath_(std::move(devicePath)),
      owner_(std::move(owner)),
      events_(std::move(events)) {
    connected_ = bus_.connect(fprintd::kService, devicePath_, fprintd::kDeviceInterface, kVerifyStatus, this,
                              SLOT(onVerifyStatus(QString, bool, QDBusMessage)));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        events_.yield(VerifyEvent{VerifyEvent::Kind::timedOut, {}, false});
    });
    timer_.start(timeout);
}

VerifyStatusListener::~VerifyStatusListener() {
    timer_.stop();
    if (connected_) {
        bus_.disconnect(fprintd::kService, devicePath_, fprintd::kDeviceInterface, kVerifyStatus, this,
                        SLOT(onVerifyStatus(QString, bool, QDBusMessage)));
    }
}

void VerifyStatusListener::onVerifyStatus(const QString& result, bool done, const QDBusMessage& message) {
    // Anyone on the bus can emit a signal with fprintd's path and interface; a forged "verify-match" must
    // not unlock.
    if (owner_.isEmpty() || message.service() != owner_) {
        return;
    }
    events_.yield(VerifyEvent{VerifyEvent::Kind::status, result.toStdString(), done});
}

}  // namespace lumenvale
