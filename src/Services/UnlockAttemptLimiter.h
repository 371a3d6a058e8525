#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "Runtime/AsyncStream.h"
#include "Runtime/Time.h"

namespace lumenvale {

// The failed unlock attempts of one lock, shared by every unlock store of that lock (the overlay panel's
// stores, whichever windows they were made for, and every unlock sheet): a new store takes up the count,
// the hint and a running cooldown instead of starting from zero. The count starts again only after a
// successful unlock or at the end of a cooldown. Times are on the monotonic clock, so that setting the
// system clock cannot end a cooldown. Main thread only.
class UnlockAttemptLimiter {
public:
    static constexpr std::int64_t hintThreshold = 3;
    static constexpr std::int64_t cooldownThreshold = 5;
    static constexpr Duration cooldownDuration = std::chrono::seconds(30);

    struct Status {
        std::int64_t failedAttempts = 0;
        bool showHint = false;
        std::optional<Instant> cooldownEndTime;
        // Whole seconds left of the cooldown; it runs exactly while this is above 0.
        std::int64_t remainingCooldownSeconds = 0;

        bool operator==(const Status&) const = default;
    };

    // Whole seconds from `now` to `end`, the fraction dropped, never below 0.
    static std::int64_t wholeSecondsLeft(Instant end, Instant now);

    // Where the lock stands at `now`. A cooldown with less than a whole second left is over: the count
    // starts again from zero.
    Status status(Instant now);

    // One more failed attempt at `now`: the hint from the third, a cooldown of 30 s from the fifth (each
    // later failure starts it again from its own moment).
    Status recordFailure(Instant now);

    // A correct entry: the count and the hint start again; a running cooldown runs out.
    void recordSuccess();

    // A value at every start of a cooldown, whichever store's failure started it, for as long as the
    // stream is kept: what a store runs that the cooldown must stop (a fingerprint request) listens here.
    AsyncStream<Unit> cooldownStarts();

private:
    std::int64_t failedAttempts_ = 0;
    std::optional<Instant> cooldownEndTime_;
    std::vector<AsyncStream<Unit>::Continuation> cooldownListeners_;
};

}  // namespace lumenvale
