/*
 * Drives one fprintd device through Claim, VerifyStart and VerifyStop, recording in claimed_ and
 * verifying_ which steps succeeded so that close undoes exactly those. Each step in run marks
 * busy_ under the mutex while its call is in flight. A close that arrives then only sets closed_,
 * and the step's thread sends VerifyStop and Release once its call returns. The destructor closes
 * without waiting.
 */
#include "Platform/Fingerprint/FprintdVerifySession.h"

#include <QDBusMessage>

#include <algorithm>

#include "Platform/Fingerprint/FprintdNames.h"

namespace lumenvale {

FprintdVerifySession::FprintdVerifySession(QDBusConnection bus, QString devicePath,
                                           std::chrono::milliseconds callTimeout)
    : bus_(std::move(bus)), devicePath_(std::move(devicePath)), callTimeout_(callTimeout) {}

FprintdVerifySession::~FprintdVerifySession() {
    close(false);
}

std::optional<QDBusError> FprintdVerifySession::begin(Deadline deadline) {
    // VerifyStart is not sent when Claim fails.
    if (auto error = run(Step::claim, deadline)) {
        return error;
    }
    return run(Step::start, deadline);
}

std::optional<QDBusError> FprintdVerifySession::restart(Deadline deadline) {
    if (auto error = run(Step::stop, deadline)) {
        return error;
    }
    return run(Step::start, deadline);
}

std::optional<QDBusError> FprintdVerifySession::run(Step step, Deadline deadline) {
    {
        std::lock_guard lock(mutex_);
        // A closed session starts no new step; the error is made locally.
        if (closed_) {
            return QDBusError(QDBusError::Other, QStringLiteral("The verification was closed."));
        }
        busy_ = true;
    }
    QString method;
    QVariantList arguments;
    switch (step) {
        case Step::claim:
            method = QStringLiteral("Claim");
            arguments = {QString()};  // "" is the calling user
            break;
        case Step::start:
            method = QStringLiteral("VerifyStart");
            arguments = {QStringLiteral("any")};
            break;
        case Step::stop:
            method = QStringLiteral("VerifyStop");
            break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Deadline::clock::now());
    QDBusMessage reply;
    // When the deadline has passed, no call is made and the reply is a locally made Timeout error.
    if (left.count() <= 0) {
        reply = QDBusMessage::createError(QDBusError::Timeout, QStringLiteral("The verification timed out."));
    } else {
        QDBusMessage call =
            QDBusMessage::createMethodCall(fprintd::kService, devicePath_, fprintd::kDeviceInterface, method);
        call.setArguments(arguments);
        // Each call waits for the shorter of the time left and callTimeout_. For example, 800 ms
        // left with a 3000 ms call time-out waits 800 ms.
        reply = bus_.call(call, QDBus::Block, static_cast<int>(std::min(left, callTimeout_).count()));
    }
    const bool ok = reply.type() == QDBusMessage::ReplyMessage;

    bool verifying = false;
    bool claimed = false;
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
        // Only a successful step changes the recorded state, so a failed VerifyStop leaves
        // verifying_ set for close.
        if (ok) {
            switch (step) {
                case Step::claim:
                    claimed_ = true;
                    break;
                case Step::start:
                    verifying_ = true;
                    break;
                case Step::stop:
                    verifying_ = false;
                    break;
            }
        }
        if (closed_) {
            // Closed while this step was in flight: the closer left the clean-up to this thread.
            verifying = std::exchange(verifying_, false);
            claimed = std::exchange(claimed_, false);
        }
    }
    cleanUp(verifying, claimed, true);
    if (!ok) {
        return QDBusError(reply);
    }
    return std::nullopt;
}

void FprintdVerifySession::close(bool wait) {
    bool verifying = false;
    bool claimed = false;
    {
        std::lock_guard lock(mutex_);
        // A second close does nothing.
        if (closed_) {
            return;
        }
        closed_ = true;
        // The step in flight will see closed_ and clean up itself.
        if (busy_) {
            return;
        }
        verifying = std::exchange(verifying_, false);
        claimed = std::exchange(claimed_, false);
    }
    cleanUp(verifying, claimed, wait);
}

bool FprintdVerifySession::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void FprintdVerifySession::cleanUp(bool verifying, bool claimed, bool wait) const {
    // Messages on one connection arrive in order: VerifyStop always reaches fprintd before Release.
    const auto send = [&](const QString& method) {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(fprintd::kService, devicePath_, fprintd::kDeviceInterface, method);
        if (wait) {
            // Replies, errors included, are not examined.
            bus_.call(call, QDBus::Block, static_cast<int>(callTimeout_.count()));
        } else {
            bus_.send(call);
        }
    };
    if (verifying) {
        send(QStringLiteral("VerifyStop"));
    }
    if (claimed) {
        send(QStringLiteral("Release"));
    }
}

}  // namespace lumenvale
