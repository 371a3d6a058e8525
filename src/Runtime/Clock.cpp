#include "Runtime/Clock.h"

#include <algorithm>

namespace lumenvale {

void Clock::SleepAwaiter::suspend(EffectContext& context, std::coroutine_handle<> handle) {
    if (context.isCancelled()) {
        return;
    }
    auto executor = context.sharedExecutor();
    clock_->scheduleAt(deadline_, [executor, weak = context.weak_from_this(), handle] {
        EffectContext::resumeOn(*executor, weak, handle);
    });
}

Instant ContinuousClock::now() const { return std::chrono::steady_clock::now(); }

void ContinuousClock::scheduleAt(Instant deadline, std::function<void()> work) {
    executor_->postAfter(std::max(Duration::zero(), deadline - now()), std::move(work));
}

void ImmediateClock::scheduleAt(Instant deadline, std::function<void()> work) {
    now_ = std::max(now_, deadline);
    executor_->post(std::move(work));
}

}  // namespace lumenvale
