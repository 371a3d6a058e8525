#include "Platform/Fingerprint/VerifyStatusListener.h"

#include <utility>

#include "Platform/Fingerprint/FprintdNames.h"

namespace lumenvale {

namespace {
const char* const kVerifyStatus = "VerifyStatus";
}

VerifyStatusListener::VerifyStatusListener(QDBusConnection bus, QString devicePath, QString owner,
                                           std::chrono::milliseconds timeout,
                                           AsyncStream<VerifyEvent>::Continuation events,
                                           std::function<void()> onRejection)
    : bus_(std::move(bus)),
      devicePath_(std::move(devicePath)),
      owner_(std::move(owner)),
      events_(std::move(events)),
      onRejection_(std::move(onRejection)) {
    connected_ = bus_.connect(fprintd::kService, devicePath_, fprintd::kDeviceInterface, kVerifyStatus, this,
                              SLOT(onVerifyStatus(QString, bool, QDBusMessage)));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        events_.yield(VerifyEvent{VerifyEvent::Kind::timedOut, {}, false});
    });
    timer_.start(timeout);
}

VerifyStatusListener::~VerifyStatusListener() {
    stop();
}

void VerifyStatusListener::stop() {
    timer_.stop();
    onRejection_ = nullptr;
    if (std::exchange(connected_, false)) {
        bus_.disconnect(fprintd::kService, devicePath_, fprintd::kDeviceInterface, kVerifyStatus, this,
                        SLOT(onVerifyStatus(QString, bool, QDBusMessage)));
    }
}

void VerifyStatusListener::Release::operator()(VerifyStatusListener* listener) const {
    listener->stop();
    listener->deleteLater();
}

void VerifyStatusListener::onVerifyStatus(const QString& result, bool done, const QDBusMessage& message) {
    // Anyone on the bus can emit a signal with fprintd's path and interface; a forged "verify-match" must
    // not unlock.
    if (owner_.isEmpty() || message.service() != owner_) {
        return;
    }
    events_.yield(VerifyEvent{VerifyEvent::Kind::status, result.toStdString(), done});
    // Counted before any later event is handled, the press that would give this request up included. Last:
    // the handler may stop and release this listener.
    if (result == QLatin1String("verify-no-match") && onRejection_) {
        const auto onRejection = onRejection_;
        onRejection();
    }
}

}  // namespace lumenvale
