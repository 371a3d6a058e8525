/*
 * Connects sleeping effects to a clock and schedules real-time work on the main executor's delayed
 * queue.
 */
#include "Runtime/Clock.h"

#include <algorithm>

namespace lumenvale {

void Clock::SleepAwaiter::suspend(RunningEffect& effect, std::coroutine_handle<> handle) {
    if (effect.isCancelled()) {
        return;
    }
    auto executor = effect.sharedExecutor();
    clock_->scheduleAt(deadline_, [executor, weak = effect.weak_from_this(), handle] {
        RunningEffect::resumeOn(*executor, weak, handle);
    });
}

Instant ContinuousClock::now() const {
    return std::chrono::steady_clock::now();
}

void ContinuousClock::scheduleAt(Instant deadline, std::function<void()> work) {
    // A deadline already past gives a zero delay, so the work is posted without waiting.
    executor_->postAfter(std::max(Duration::zero(), deadline - now()), std::move(work));
}

}  // namespace lumenvale
