#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Models/UnlockMethod.h"
#include "Runtime/Effect.h"

namespace lumenvale {

// One unlock attempt's state machine: PIN or password against the digests cached at lock time (with a
// keyring fallback), failed attempts, hint, cooldown, fingerprint requests.
struct UnlockFeature {
    struct State {
        UnlockMethod unlockMethod = UnlockMethod::pin;
        std::string enteredPIN;
        std::string enteredPassword;
        std::int64_t failedAttempts = 0;
        std::optional<std::chrono::system_clock::time_point> cooldownEndTime;
        bool showHint = false;
        std::int64_t pinDigitCount = 4;
        bool isUnlockSuccessful = false;
        std::optional<std::string> cachedPINHash;
        std::optional<std::string> cachedPasswordHash;
        std::int64_t remainingCooldownSeconds = 0;
        std::optional<std::string> touchIDErrorMessage;
        bool isAuthenticating = false;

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

    using Action = std::variant<pinDigitEntered, passwordEntered, touchIDRequested, unlockAttempted, pinDeleted,
                                pinSubmitted, passwordSubmitted, touchIDCompleted, cooldownTick, cooldownEnded,
                                touchIDUnavailable, clearTouchIDError, dismissed>;

    // A fresh state for a lock: only the creator's four values differ from the start values.
    static State make(UnlockMethod method, std::int64_t pinDigitCount, std::optional<std::string> cachedPINHash,
                      std::optional<std::string> cachedPasswordHash);

    Effect<Action> reduce(State& state, const Action& action);
};

}  // namespace lumenvale
