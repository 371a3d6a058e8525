/*
 * Orders wake-ups by deadline, then by scheduling sequence, so equal deadlines run first come,
 * first served. Advancing runs each due wake-up at its own deadline and drains the executor after
 * each one.
 */
#include "Runtime/TestClock.h"

namespace lumenvale {

void TestClock::scheduleAt(Instant deadline, std::function<void()> work) {
    // A deadline already past runs at the current time, so now never moves backwards.
    scheduled_.emplace(std::make_pair(std::max(deadline, now_), sequence_++), std::move(work));
}

void TestClock::advance(Duration by) { advanceTo(now_ + by); }

void TestClock::advanceTo(Instant target) {
    executor_->runUntilIdle();
    while (!scheduled_.empty() && scheduled_.begin()->first.first <= target) {
        auto first = scheduled_.begin();
        now_ = first->first.first;
        auto work = std::move(first->second);
        scheduled_.erase(first);
        work();
        executor_->runUntilIdle();
    }
    if (target > now_) {
        now_ = target;
    }
    executor_->runUntilIdle();
}

void TestClock::run() {
    executor_->runUntilIdle();
    while (!scheduled_.empty()) {
        advanceTo(scheduled_.begin()->first.first);
    }
}

}  // namespace lumenvale
