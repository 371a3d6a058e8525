#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Models/UnlockMethod.h"
#include "Runtime/Effect.h"
#include "Runtime/Time.h"
#include "Services/UnlockAttemptLimiter.h"

namespace lumenvale {

// One unlock attempt's state machine: PIN or password against the digests cached at lock time (with a
// keyring fallback), failed attempts, hint, cooldown, fingerprint requests. The failed attempts belong to
// the lock, not to the store: every store of a lock shares one UnlockAttemptLimiter and mirrors it in its
// state, so a new store (a new sheet, an overlay made again) cannot start the count afresh.
struct UnlockFeature {
    static constexpr const char* touchIDReason = "Unlock Lumenvale";
    static constexpr int activationChecks = 16;
    static constexpr Duration activationCheckInterval = std::chrono::milliseconds(25);
    static constexpr Duration touchIDMessageDuration = std::chrono::seconds(3);

    struct State {
        UnlockMethod unlockMethod = UnlockMethod::pin;
        std::string enteredPIN;
        std::string enteredPassword;
        std::int64_t failedAttempts = 0;
        // When the running cooldown ends, on the monotonic clock.
        std::optional<Instant> cooldownEndTime;
        bool showHint = false;
        std::int64_t pinDigitCount = 4;
        bool isUnlockSuccessful = false;
        std::optional<std::string> cachedPINHash;
        std::optional<std::string> cachedPasswordHash;
        std::int64_t remainingCooldownSeconds = 0;
        // A localization key, looked up by the views.
        std::optional<std::string> touchIDErrorMessage;
        bool isAuthenticating = false;
        // Fingerprint unlock is switched on as a way to unlock besides the method.
        bool isTouchIDEnabled = false;
        // The lock's failed attempts, shared with every other store of the lock; compared by identity.
        std::shared_ptr<UnlockAttemptLimiter> attemptLimiter = std::make_shared<UnlockAttemptLimiter>();

        bool isCoolingDown() const { return remainingCooldownSeconds > 0; }
        // Whether a fingerprint request may run: fingerprint is the method, or it is switched on beside it.
        bool allowsTouchID() const { return unlockMethod == UnlockMethod::touchID || isTouchIDEnabled; }

        bool operator==(const State&) const = default;
    };

    // Actions, named as the unlock views send them.
    struct pinDigitEntered {
        std::string digit;
        bool operator==(const pinDigitEntered&) const = default;
    };
    struct passwordEntered {
        std::string text;
        bool operator==(const passwordEntered&) const = default;
    };
    struct touchIDRequested {
        bool force = false;
        bool operator==(const touchIDRequested&) const = default;
    };
    struct unlockAttempted {
        bool success = false;
        bool operator==(const unlockAttempted&) const = default;
    };
    struct pinDeleted {
        bool operator==(const pinDeleted&) const = default;
    };
    struct pinSubmitted {
        bool operator==(const pinSubmitted&) const = default;
    };
    struct passwordSubmitted {
        bool operator==(const passwordSubmitted&) const = default;
    };
    struct touchIDCompleted {
        bool operator==(const touchIDCompleted&) const = default;
    };
    struct cooldownTick {
        bool operator==(const cooldownTick&) const = default;
    };
    struct cooldownEnded {
        bool operator==(const cooldownEnded&) const = default;
    };
    struct touchIDUnavailable {
        bool operator==(const touchIDUnavailable&) const = default;
    };
    struct clearTouchIDError {
        bool operator==(const clearTouchIDError&) const = default;
    };
    struct dismissed {
        bool operator==(const dismissed&) const = default;
    };
    // Sent by an entry view as it comes on screen: takes up the lock's failed attempts, hint and running
    // cooldown, which other stores of the lock may have changed.
    struct onAppear {
        bool operator==(const onAppear&) const = default;
    };
    // Sent when the card goes away with an entry not submitted: what was typed goes with it, as a prompt
    // walked away from is cleared. A complete PIN is under check and stays; the failed attempts stay.
    struct entryAbandoned {
        bool operator==(const entryAbandoned&) const = default;
    };
    // Sent while a fingerprint request runs, when a cooldown of the lock starts (whichever store's failure
    // started it): the request stops and the store shows the cooldown.
    struct lockCooldownStarted {
        bool operator==(const lockCooldownStarted&) const = default;
    };

    using Action = std::variant<pinDigitEntered, passwordEntered, touchIDRequested, unlockAttempted,
                                pinDeleted, pinSubmitted, passwordSubmitted, touchIDCompleted, cooldownTick,
                                cooldownEnded, touchIDUnavailable, clearTouchIDError, dismissed, onAppear,
                                entryAbandoned, lockCooldownStarted>;

    // A fresh state for a lock: only the creator's values differ from the start values. Without a limiter
    // the store keeps a count of its own.
    static State make(UnlockMethod method, std::int64_t pinDigitCount,
                      std::optional<std::string> cachedPINHash, std::optional<std::string> cachedPasswordHash,
                      bool isTouchIDEnabled = false,
                      std::shared_ptr<UnlockAttemptLimiter> attemptLimiter = nullptr);

    Effect<Action> reduce(State& state, const Action& action);

private:
    // The fingerprint request, under TouchIDRequestID with cancel-in-flight, and beside it, under the same
    // identifier, a listener for the cooldowns of `limiter` (UnlockFeature+TouchID.cpp).
    static Effect<Action> touchIDRequest(const std::shared_ptr<UnlockAttemptLimiter>& limiter);
    static Effect<Action> cancelTouchIDRequest();
};

// Printers for test failures: never a digest or what the user typed.
void PrintTo(const UnlockFeature::State& state, std::ostream* out);
void PrintTo(const UnlockFeature::pinDigitEntered& action, std::ostream* out);
void PrintTo(const UnlockFeature::passwordEntered& action, std::ostream* out);

}  // namespace lumenvale
