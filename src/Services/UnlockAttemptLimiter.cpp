/*
 * Keeps the failure count and cooldown end: status ends a cooldown lazily and resets the count,
 * recordFailure counts and at the threshold stamps the end and signals every live listener.
 */
#include "Services/UnlockAttemptLimiter.h"

#include <algorithm>
#include <utility>

namespace lumenvale {

std::int64_t UnlockAttemptLimiter::wholeSecondsLeft(Instant end, Instant now) {
    if (end <= now) {
        return 0;
    }
    // The cast truncates: 29.9 s left gives 29, 0.6 s gives 0, which status treats as over.
    return std::chrono::duration_cast<std::chrono::seconds>(end - now).count();
}

UnlockAttemptLimiter::Status UnlockAttemptLimiter::status(Instant now) {
    if (cooldownEndTime_ && wholeSecondsLeft(*cooldownEndTime_, now) == 0) {
        cooldownEndTime_.reset();
        failedAttempts_ = 0;
    }
    Status status;
    status.failedAttempts = failedAttempts_;
    status.showHint = failedAttempts_ >= hintThreshold;
    status.cooldownEndTime = cooldownEndTime_;
    status.remainingCooldownSeconds = cooldownEndTime_ ? wholeSecondsLeft(*cooldownEndTime_, now) : 0;
    return status;
}

UnlockAttemptLimiter::Status UnlockAttemptLimiter::recordFailure(Instant now) {
    (void)status(now);  // a cooldown that is over ends first
    ++failedAttempts_;
    // From the fifth failure each one moves the end to now + 30 s; the count keeps rising.
    if (failedAttempts_ >= cooldownThreshold) {
        cooldownEndTime_ = now + cooldownDuration;
        // Listeners whose streams have ended are dropped before signalling.
        std::erase_if(cooldownListeners_, [](const auto& listener) { return listener.isTerminated(); });
        for (const auto& listener : cooldownListeners_) {
            listener.yield(Unit{});
        }
    }
    return status(now);
}

void UnlockAttemptLimiter::recordSuccess() {
    failedAttempts_ = 0;
}

AsyncStream<Unit> UnlockAttemptLimiter::cooldownStarts() {
    std::erase_if(cooldownListeners_, [](const auto& listener) { return listener.isTerminated(); });
    auto [stream, continuation] = AsyncStream<Unit>::make();
    cooldownListeners_.push_back(std::move(continuation));
    return std::move(stream);
}

}  // namespace lumenvale
