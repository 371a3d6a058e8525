#include <memory>
#include <utility>

#include "Clients/LocalAuthClient.h"
#include "Clients/OverlayFocusClient.h"
#include "Features/Unlock/UnlockFeature.h"
#include "Runtime/AsyncStream.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"

namespace lumenvale {
namespace {

using Action = UnlockFeature::Action;
using AuthKind = LocalAuthClient::AuthError::Kind;

struct TouchIDRequestID {
    bool operator==(const TouchIDRequestID&) const = default;
};

// The overlay manager's mark of a request in flight, handed back on every way out: a cancelled request's
// frame is destroyed without resuming, which runs this destructor.
class BiometricMark {
public:
    explicit BiometricMark(const OverlayFocusClient& focus)
        : focus_(focus), token_(focus.beginBiometricAuth()) {}
    ~BiometricMark() { release(); }
    BiometricMark(const BiometricMark&) = delete;
    BiometricMark& operator=(const BiometricMark&) = delete;

    void release() {
        if (held_) {
            held_ = false;
            focus_.endBiometricAuth(token_);
        }
    }

private:
    const OverlayFocusClient& focus_;
    std::int64_t token_;
    bool held_ = true;
};

// What the store hears of the reader's answer; none for a request the user called off.
std::optional<Action> actionFor(const Result<bool, LocalAuthClient::AuthError>& result) {
    if (result.ok()) {
        return UnlockFeature::unlockAttempted{result.value()};
    }
    switch (result.error().kind) {
        case AuthKind::notAvailable:
        case AuthKind::biometryNotEnrolled:
        case AuthKind::biometryLockout:
        case AuthKind::timedOut:
            return UnlockFeature::touchIDUnavailable{};
        case AuthKind::userCancel:
        case AuthKind::userFallback:
            return std::nullopt;
        case AuthKind::failed:
            return UnlockFeature::unlockAttempted{false};
    }
    return std::nullopt;
}

Task<> requestFingerprint(Send<Action> send, OverlayFocusClient focus, LocalAuthClient localAuth,
                          std::shared_ptr<Clock> clock) {
    focus.activateApplication();
    focus.restoreFocus();  // while nothing is marked yet, so that the overlay window is key first
    BiometricMark mark(focus);

    // The reader is asked even if the application never becomes active.
    for (int checks = 0; checks < UnlockFeature::activationChecks && !focus.isApplicationActive(); ++checks) {
        co_await clock->sleep(UnlockFeature::activationCheckInterval);
    }

    // Each wrong finger is a failed attempt the moment the reader says so, whatever becomes of this request.
    const auto result = co_await localAuth.authenticate(
        UnlockFeature::touchIDReason, [send] { send(UnlockFeature::unlockAttempted{false}); });
    if (const auto action = actionFor(result)) {
        send(*action);
    }
    if (send.isCancelled()) {
        co_return;  // the mark is handed back as the frame goes
    }
    mark.release();
    focus.activateApplication();
    focus.restoreFocus();
    send(UnlockFeature::touchIDCompleted{});
}

// The reader has no lock-out of its own: a cooldown that another store of the lock starts must stop this
// store's request too.
Task<> listenForCooldowns(Send<Action> send, std::shared_ptr<AsyncStream<Unit>> starts) {
    while (co_await starts->next()) {
        send(UnlockFeature::lockCooldownStarted{});
    }
}

}  // namespace

Effect<Action> UnlockFeature::touchIDRequest(const std::shared_ptr<UnlockAttemptLimiter>& limiter) {
    // Listening from the moment of the request: a cooldown started before the listener first runs counts.
    auto starts = std::make_shared<AsyncStream<Unit>>(limiter->cooldownStarts());
    return Effect<Action>::merge(
               Effect<Action>::run([focus = dependency<OverlayFocusClientKey>(),
                                    localAuth = dependency<LocalAuthClientKey>(),
                                    clock = dependency<ContinuousClockKey>()](Send<Action> send) {
                   return requestFingerprint(std::move(send), focus, localAuth, clock);
               }),
               Effect<Action>::run(
                   [starts](Send<Action> send) { return listenForCooldowns(std::move(send), starts); }))
        .cancellable(TouchIDRequestID{}, true);
}

Effect<Action> UnlockFeature::cancelTouchIDRequest() {
    return Effect<Action>::cancel(TouchIDRequestID{});
}

}  // namespace lumenvale
