/*
 * Reduces unlock actions into UnlockFeature::State and the effects that follow them. Entries are
 * checked by comparing SHA-256 hex digests with those cached at lock time, or with a keyring read
 * when none was cached. Either way the verdict comes back as unlockAttempted, which records it on
 * the shared limiter and may start a cooldown. Most input actions first call adoptLockAttempts, so
 * failures and cooldowns recorded through the same limiter show here before the input is judged.
 * Cooldowns count down through one-second ticks under one cancel identifier, and fingerprint
 * requests start and stop through touchIDRequest and cancelTouchIDRequest.
 */
#include "Features/Unlock/UnlockFeature.h"

#include <memory>
#include <utility>

#include "Clients/KeychainClient.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AppNotifications.h"
#include "Services/Digest.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using Action = UnlockFeature::Action;

// Every cooldown timer runs under this identifier, so one cancel stops all of them; all values
// compare equal, making the type itself the key.
struct CooldownTimerID {
    bool operator==(const CooldownTimerID&) const = default;
};

// Reads the same clock dependency the timers use, so limiter statuses and ticks measure the same
// time.
Instant now() {
    return dependency<ContinuousClockKey>()->now();
}

// Posted as soon as the reduction ends, before a presenting parent can drop this child and end its effects:
// the report of a correct entry must not be lost with the child.
Effect<Action> postUnlockVerified() {
    auto center = dependency<NotificationCenterKey>();
    return Effect<Action>::fireAndForget(
        [center = std::move(center)] { center->post(notifications::unlockVerified); });
}

// Never ends by itself; only cancelling CooldownTimerID stops the loop.
Task<> tickEverySecond(Send<Action> send, std::shared_ptr<Clock> clock) {
    Timer timer = clock->timer(1s);
    for (;;) {
        co_await timer.next();
        send(UnlockFeature::cooldownTick{});
    }
}

// One more timer under CooldownTimerID; a failure during a cooldown adds one beside the running one.
Effect<Action> cooldownTimer() {
    return Effect<Action>::run([clock = dependency<ContinuousClockKey>()](Send<Action> send) {
               return tickEverySecond(std::move(send), clock);
           })
        .cancellable(CooldownTimerID{});
}

// Copies all four mirrored fields, so adopting a status without a cooldown also leaves the end
// time empty and the remaining count at zero.
void showStatus(UnlockFeature::State& state, const UnlockAttemptLimiter::Status& status) {
    state.failedAttempts = status.failedAttempts;
    state.showHint = status.showHint;
    state.cooldownEndTime = status.cooldownEndTime;
    state.remainingCooldownSeconds = status.remainingCooldownSeconds;
}

// Takes up what other stores of the lock changed: their failures and hint, and a cooldown they started,
// whose ticks this store then counts down too. A cooldown this store already shows runs to its own end.
Effect<Action> adoptLockAttempts(UnlockFeature::State& state) {
    // Returning early keeps a second timer from starting beside the running one: with 20 seconds
    // left, a typed digit adds no new ticks.
    if (state.isCoolingDown()) {
        return Effect<Action>::none();
    }
    const UnlockAttemptLimiter::Status status = state.attemptLimiter->status(now());
    showStatus(state, status);
    // A positive count here means another store started the cooldown; this store ticks it down
    // with a timer of its own.
    return status.remainingCooldownSeconds > 0 ? cooldownTimer() : Effect<Action>::none();
}

Task<> keychainFallback(Send<Action> send, KeychainClient keychain, std::string account,
                        std::string entered) {
    auto stored = co_await keychain.getString(account);
    // A failed read or an empty keyring slot makes matches false, so the entry is recorded as a
    // failed attempt.
    const bool matches =
        stored.ok() && stored.value().has_value() && sha256Hex(entered) == sha256Hex(*stored.value());
    send(UnlockFeature::unlockAttempted{matches});
}

// The account is copied into a string and the entry taken by value, so the effect owns everything
// it reads when it runs later.
Effect<Action> compareWithKeychain(const char* account, std::string entered) {
    return Effect<Action>::run([keychain = dependency<KeychainClientKey>(), account = std::string(account),
                                entered = std::move(entered)](Send<Action> send) {
        return keychainFallback(std::move(send), keychain, account, entered);
    });
}

// Has no cancel identifier, so it runs to its end even after a dismissal.
Task<> clearAfter(Send<Action> send, std::shared_ptr<Clock> clock, Duration delay) {
    co_await clock->sleep(delay);
    send(UnlockFeature::clearTouchIDError{});
}

}  // namespace

// Only a non-null limiter replaces the default one, so a store made without one counts its
// failures alone.
UnlockFeature::State UnlockFeature::make(UnlockMethod method, std::int64_t pinDigitCount,
                                         std::optional<std::string> cachedPINHash,
                                         std::optional<std::string> cachedPasswordHash, bool isTouchIDEnabled,
                                         std::shared_ptr<UnlockAttemptLimiter> attemptLimiter) {
    State state;
    state.unlockMethod = method;
    state.pinDigitCount = pinDigitCount;
    state.cachedPINHash = std::move(cachedPINHash);
    state.cachedPasswordHash = std::move(cachedPasswordHash);
    state.isTouchIDEnabled = isTouchIDEnabled;
    if (attemptLimiter) {
        state.attemptLimiter = std::move(attemptLimiter);
    }
    return state;
}

// Mutates state in place and returns the effects to run; each of the sixteen action types has its
// own branch in the visit.
Effect<Action> UnlockFeature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& value) -> Effect<Action> {
            using Case = std::decay_t<decltype(value)>;

            if constexpr (std::is_same_v<Case, onAppear>) {
                return adoptLockAttempts(state);

            } else if constexpr (std::is_same_v<Case, pinDigitEntered>) {
                // Adopted first, so a cooldown another store started refuses this digit.
                Effect<Action> adopted = adoptLockAttempts(state);
                // With pinDigitCount 4, the fourth digit fills the entry and queues pinSubmitted;
                // a fifth arriving before the verdict clears the entry is ignored.
                if (state.isCoolingDown() ||
                    static_cast<std::int64_t>(state.enteredPIN.size()) >= state.pinDigitCount) {
                    return adopted;
                }
                state.enteredPIN += value.digit;
                if (static_cast<std::int64_t>(state.enteredPIN.size()) == state.pinDigitCount) {
                    // Submitting through a sent action rather than inline sends the check through
                    // pinSubmitted's own cooldown test.
                    return Effect<Action>::merge(std::move(adopted), Effect<Action>::send(pinSubmitted{}));
                }
                return adopted;

            } else if constexpr (std::is_same_v<Case, passwordEntered>) {
                Effect<Action> adopted = adoptLockAttempts(state);
                if (!state.isCoolingDown()) {
                    state.enteredPassword = value.text;
                }
                return adopted;

            } else if constexpr (std::is_same_v<Case, pinDeleted>) {
                // No adopting and no cooldown check here; on an empty entry this does nothing.
                if (!state.enteredPIN.empty()) {
                    state.enteredPIN.pop_back();
                }
                return Effect<Action>::none();

            } else if constexpr (std::is_same_v<Case, pinSubmitted>) {
                Effect<Action> adopted = adoptLockAttempts(state);
                if (state.isCoolingDown()) {
                    return adopted;
                }
                if (state.cachedPINHash) {
                    // The verdict is sent as unlockAttempted rather than applied here, so the
                    // cached and keyring paths end in one place.
                    const bool matches = sha256Hex(state.enteredPIN) == *state.cachedPINHash;
                    return Effect<Action>::merge(std::move(adopted),
                                                 Effect<Action>::send(unlockAttempted{matches}));
                }
                // With no cached digest the check reads the keyring asynchronously; enteredPIN
                // stays until the answer's unlockAttempted clears it.
                fileLog("No cached PIN hash - falling back to Keychain read", FileLogLevel::warning);
                return Effect<Action>::merge(std::move(adopted),
                                             compareWithKeychain("pin", state.enteredPIN));

            } else if constexpr (std::is_same_v<Case, passwordSubmitted>) {
                Effect<Action> adopted = adoptLockAttempts(state);
                if (state.isCoolingDown()) {
                    return adopted;
                }
                // The password is moved out and the field cleared at once, so the field is empty
                // while the check runs; clear() also leaves the moved-from string in a known empty
                // state.
                std::string taken = std::move(state.enteredPassword);
                state.enteredPassword.clear();
                if (state.cachedPasswordHash) {
                    const bool matches = sha256Hex(taken) == *state.cachedPasswordHash;
                    return Effect<Action>::merge(std::move(adopted),
                                                 Effect<Action>::send(unlockAttempted{matches}));
                }
                fileLog("No cached password hash - falling back to Keychain read", FileLogLevel::warning);
                return Effect<Action>::merge(std::move(adopted),
                                             compareWithKeychain("password", std::move(taken)));

            } else if constexpr (std::is_same_v<Case, unlockAttempted>) {
                state.enteredPIN.clear();
                state.enteredPassword.clear();
                if (value.success) {
                    // The local mirror is reset directly rather than read back from the limiter.
                    state.attemptLimiter->recordSuccess();
                    state.failedAttempts = 0;
                    state.showHint = false;
                    state.isUnlockSuccessful = true;
                    // The notification is the only effect of a success; no timer or request is
                    // cancelled here.
                    return postUnlockVerified();
                }
                const UnlockAttemptLimiter::Status status = state.attemptLimiter->recordFailure(now());
                fileLog("Unlock failed - attempt " + std::to_string(status.failedAttempts),
                        FileLogLevel::error);
                state.failedAttempts = status.failedAttempts;
                state.showHint = status.showHint;
                // A failure below the cooldown threshold only updates the count and the hint; the
                // entry was already cleared above.
                if (status.remainingCooldownSeconds <= 0) {
                    return Effect<Action>::none();
                }
                // End time and remaining count are set together, so cooldownTick can recompute the
                // count from the end time.
                state.cooldownEndTime = status.cooldownEndTime;
                state.remainingCooldownSeconds = status.remainingCooldownSeconds;
                // The fingerprint reader has no lock-out of its own: a verification still running would
                // go on taking fingers through the cooldown.
                state.isAuthenticating = false;
                // Merged, so the timer starts and the fingerprint request stops independently of
                // each other.
                return Effect<Action>::merge(cooldownTimer(), cancelTouchIDRequest());

            } else if constexpr (std::is_same_v<Case, cooldownTick>) {
                // Recomputed from the end time rather than decremented, so a late tick, or two
                // timers ticking together, still gives the true whole seconds left.
                if (state.cooldownEndTime) {
                    state.remainingCooldownSeconds =
                        UnlockAttemptLimiter::wholeSecondsLeft(*state.cooldownEndTime, now());
                }
                if (state.remainingCooldownSeconds > 0) {
                    return Effect<Action>::none();
                }
                // Concatenated, so the timers are cancelled before cooldownEnded runs.
                return Effect<Action>::concatenate(Effect<Action>::cancel(CooldownTimerID{}),
                                                   Effect<Action>::send(cooldownEnded{}));

            } else if constexpr (std::is_same_v<Case, cooldownEnded>) {
                // Cleared before adopting, so isCoolingDown is false and adoptLockAttempts reads
                // the limiter instead of returning early.
                state.cooldownEndTime.reset();
                state.remainingCooldownSeconds = 0;
                // The lock's count starts again; another store may have started a new cooldown meanwhile.
                return Effect<Action>::merge(Effect<Action>::cancel(CooldownTimerID{}),
                                             adoptLockAttempts(state));

            } else if constexpr (std::is_same_v<Case, touchIDUnavailable>) {
                state.touchIDErrorMessage = "lockOverlay.touchIDUnavailable";
                // Clears the message after touchIDMessageDuration, three seconds.
                return Effect<Action>::run([clock = dependency<ContinuousClockKey>()](Send<Action> send) {
                    return clearAfter(std::move(send), clock, touchIDMessageDuration);
                });

            } else if constexpr (std::is_same_v<Case, clearTouchIDError>) {
                state.touchIDErrorMessage.reset();
                return Effect<Action>::none();

            } else if constexpr (std::is_same_v<Case, touchIDRequested>) {
                Effect<Action> adopted = adoptLockAttempts(state);
                // A request of a lock whose owner switched fingerprint unlock off is refused, forced or not.
                if (state.isCoolingDown() || !state.allowsTouchID() ||
                    (state.isAuthenticating && !value.force)) {
                    return adopted;
                }
                // Set before the request runs, so a second unforced request while this one is in
                // flight is refused.
                state.isAuthenticating = true;
                // The limiter is passed so the request's listener hears cooldowns that any store
                // sharing it starts.
                return Effect<Action>::merge(std::move(adopted), touchIDRequest(state.attemptLimiter));

            } else if constexpr (std::is_same_v<Case, touchIDCompleted>) {
                state.isAuthenticating = false;
                return cancelTouchIDRequest();  // its cooldown listener

            } else if constexpr (std::is_same_v<Case, lockCooldownStarted>) {
                Effect<Action> adopted = adoptLockAttempts(state);
                // If no cooldown shows after adopting, as when it has already ended, the request
                // keeps running.
                if (!state.isCoolingDown()) {
                    return adopted;
                }
                state.isAuthenticating = false;
                return Effect<Action>::merge(std::move(adopted), cancelTouchIDRequest());

            } else if constexpr (std::is_same_v<Case, dismissed>) {
                // Clears typed input and stops both the timers and the fingerprint request; the
                // mirrored count and cooldown end remain in state.
                state.enteredPIN.clear();
                state.enteredPassword.clear();
                state.isAuthenticating = false;
                return Effect<Action>::merge(Effect<Action>::cancel(CooldownTimerID{}),
                                             cancelTouchIDRequest());

            } else if constexpr (std::is_same_v<Case, entryAbandoned>) {
                // With pinDigitCount 4, three typed digits are cleared, but four stay because
                // pinSubmitted is already checking them.
                if (static_cast<std::int64_t>(state.enteredPIN.size()) < state.pinDigitCount) {
                    state.enteredPIN.clear();
                }
                state.enteredPassword.clear();
                return Effect<Action>::none();
            }
        },
        action);
}

}  // namespace lumenvale
