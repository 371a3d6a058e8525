/*
 * Builds the live LocalAuthClient: authenticate verifies a finger with fprintd on the system bus,
 * and authenticateForSetup runs a PAM check of the owner. Verification finds a reader off the
 * calling thread and subscribes a VerifyStatusListener that feeds an AsyncStream. It then claims
 * and starts the device through FprintdVerifySession and reads statuses until a verdict,
 * restarting after each rejected finger. Every blocking D-Bus or PAM step runs through background,
 * and the session is closed on every exit.
 */
#include "Platform/Fingerprint/LiveLocalAuthClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Fingerprint/FprintdNames.h"
#include "Platform/Fingerprint/FprintdReader.h"
#include "Platform/Fingerprint/FprintdVerifySession.h"
#include "Platform/Fingerprint/PamOwnerCheck.h"
#include "Platform/Fingerprint/VerifyStatusListener.h"
#include "Runtime/AsyncStream.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

using AuthError = LocalAuthClient::AuthError;
using AuthResult = Result<bool, AuthError>;
using Options = std::shared_ptr<const LocalAuthOptions>;
using Clock = std::chrono::steady_clock;

constexpr const char* kDisconnected = "The fingerprint reader was disconnected.";
constexpr const char* kReaderError = "The fingerprint reader reported an error.";

AuthResult failure(AuthError::Kind kind, std::string message = {}) {
    return AuthResult::failure(AuthError{kind, std::move(message)});
}

// Statuses that ask for another scan rather than report a result.
bool asksToTryAgain(const std::string& result) {
    return result == "verify-retry-scan" || result == "verify-swipe-too-short" ||
           result == "verify-finger-not-centered" || result == "verify-remove-and-retry";
}

// Waits for fprintd's verdict on a verification that has begun, restarting it after each finger that does
// not match (the listener has reported it).
Task<AuthResult> awaitVerdict(std::shared_ptr<FprintdVerifySession> session, AsyncStream<VerifyEvent>& events,
                              Clock::time_point deadline) {
    for (;;) {
        const auto event = co_await events.next();
        // An empty event means the stream ended without a verdict.
        if (!event) {
            co_return failure(AuthError::Kind::notAvailable);
        }
        if (event->kind == VerifyEvent::Kind::timedOut) {
            co_return failure(AuthError::Kind::timedOut);
        }
        const std::string& result = event->result;
        if (result == "verify-match") {
            co_return AuthResult(true);
        }
        if (result == "verify-disconnected") {
            co_return failure(AuthError::Kind::failed, kDisconnected);
        } else if (result == "verify-unknown-error" ||
                   (event->done && result != "verify-no-match" && !asksToTryAgain(result))) {
            co_return failure(AuthError::Kind::failed, kReaderError);
        }
        // Retry statuses and statuses we do not know that do not end the verification: keep waiting.
        if (!event->done) {
            continue;
        }
        // A final no-match or retry status ends fprintd's verification, so it is restarted and the
        // loop reads on. If the restart fails, a passed deadline reports a time-out and anything
        // else a reader error.
        if (const auto error =
                co_await background([session, deadline] { return session->restart(deadline); })) {
            co_return Clock::now() >= deadline ? failure(AuthError::Kind::timedOut)
                                               : failure(AuthError::Kind::failed, kReaderError);
        }
    }
}

Task<AuthResult> authenticate(Options options, LocalAuthClient::RejectionHandler onRejection) {
    const auto reader = co_await background(
        [options] { return FprintdReader::find(QDBusConnection::systemBus(), options->queryTimeout); });
    // noReader also covers a device that is listed but does not answer.
    if (reader.state == FprintdReader::State::noReader) {
        co_return failure(AuthError::Kind::notAvailable);
    }
    if (reader.state == FprintdReader::State::notEnrolled) {
        co_return failure(AuthError::Kind::biometryNotEnrolled);
    }

    // The deadline starts after the reader lookup, so the lookup's time is not counted against
    // options->timeout.
    const auto deadline = Clock::now() + options->timeout;
    auto channel = AsyncStream<VerifyEvent>::make();
    AsyncStream<VerifyEvent> events = std::move(channel.first);
    // Subscribed before VerifyStart so that no status can slip by.
    VerifyStatusListener::Owner listener(
        new VerifyStatusListener(QDBusConnection::systemBus(), reader.devicePath, reader.owner,
                                 options->timeout, channel.second, std::move(onRejection)));
    // callTimeout limits each single call, while the deadline limits the whole verification.
    auto session = std::make_shared<FprintdVerifySession>(QDBusConnection::systemBus(), reader.devicePath,
                                                          options->callTimeout);
    // On every way out, cancellation included: VerifyStop and Release.
    FprintdSessionGuard guard(session);

    std::optional<AuthResult> answer;
    if (const auto error = co_await background([session, deadline] { return session->begin(deadline); })) {
        // A passed deadline is reported as a time-out, whatever the error was.
        if (Clock::now() >= deadline) {
            answer = failure(AuthError::Kind::timedOut);
        } else if (error->name() == QLatin1String(fprintd::kErrorNoEnrolledPrints)) {
            answer = failure(AuthError::Kind::biometryNotEnrolled);
        } else {
            // AlreadyInUse (another program verifies with the reader), PermissionDenied and the rest: the
            // reader cannot be used now, which is not a wrong finger.
            answer = failure(AuthError::Kind::notAvailable);
        }
    } else {
        answer = co_await awaitVerdict(session, events, deadline);
    }
    // The listener is dropped first, then the session is closed with blocking calls on a
    // background thread. The guard's later close(false) then finds it closed and does nothing.
    listener.reset();
    co_await background([session] { session->close(true); });
    co_return std::move(*answer);
}

void postToGuiThread(std::function<void()> work) {
    // Without an application the work is dropped, and a prompt that is never shown answers "cancelled".
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }
}

Task<AuthResult> authenticateForSetup(Options options, std::string reason) {
    auto cancellation = std::make_shared<OwnerCheckCancellation>();
    OwnerCheckGuard guard(cancellation);
    // The PAM check blocks, so it runs in the background; the cancellation object is shared with
    // the guard held in this frame.
    const auto outcome = co_await background([options, reason, cancellation] {
        const PamOwnerCheck check({options->pamService, options->pamConfigDir}, options->ownerPrompter,
                                  postToGuiThread);
        return check.run(reason, cancellation);
    });
    using Kind = PamOwnerCheck::Outcome::Kind;
    switch (outcome.kind) {
        case Kind::success:
            co_return AuthResult(true);
        case Kind::cancelled:
            co_return failure(AuthError::Kind::userCancel);
        case Kind::unavailable:
            fileLog("Device authentication not available", FileLogLevel::error);
            co_return failure(AuthError::Kind::notAvailable);
        case Kind::rejected:
            fileLog("Authentication failed: " + outcome.description, FileLogLevel::error);
            co_return failure(AuthError::Kind::failed, outcome.description);
        // failed leaves the switch and reaches the generic error log below.
        case Kind::failed:
            break;
    }
    fileLog("Authentication error: " + outcome.description, FileLogLevel::error);
    co_return failure(AuthError::Kind::failed, outcome.description);
}

}  // namespace

LocalAuthClient makeLiveLocalAuthClient(LocalAuthOptions options) {
    // The lambdas only forward: the coroutines take what they need as parameters.
    auto shared = std::make_shared<const LocalAuthOptions>(std::move(options));
    LocalAuthClient client;
    client.authenticate = [shared](std::string, LocalAuthClient::RejectionHandler onRejection) {
        return authenticate(shared, std::move(onRejection));
    };
    client.authenticateForSetup = [shared](std::string reason) {
        return authenticateForSetup(shared, std::move(reason));
    };
    // Blocks the calling thread for a full reader lookup on each call; it is true only for the
    // ready state.
    client.isAvailable = [shared] {
        return FprintdReader::find(QDBusConnection::systemBus(), shared->queryTimeout).state ==
               FprintdReader::State::ready;
    };
    client.biometryType = [shared] {
        // A listed device counts even when it does not answer or has no enrolled finger.
        return FprintdReader::find(QDBusConnection::systemBus(), shared->queryTimeout).hasDevice
                   ? LocalAuthClient::BiometryType::touchID
                   : LocalAuthClient::BiometryType::none;
    };
    return client;
}

void registerLiveLocalAuthClient(OwnerPrompter ownerPrompter) {
    // Only the owner prompter is set; every other option keeps its default.
    DependencyValues::registerLiveValue<LocalAuthClientKey>([ownerPrompter = std::move(ownerPrompter)] {
        LocalAuthOptions options;
        options.ownerPrompter = ownerPrompter;
        return makeLiveLocalAuthClient(std::move(options));
    });
}

}  // namespace lumenvale
