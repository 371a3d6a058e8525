/*
 * A mutex-guarded queue that runs only when a test calls `runPending` or `runUntilIdle`, plus a
 * counter of outstanding background work. `post` and `endExternalWork` notify the condition
 * variable that `runUntilIdle` waits on.
 */
#include "Runtime/ManualExecutor.h"

#include "Runtime/RuntimeIssue.h"

namespace lumenvale {

void ManualExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void ManualExecutor::postAfter(Duration, std::function<void()>) {
    reportRuntimeIssue(
        "Delayed work was posted to a ManualExecutor, which has no time: sleep on a TestClock.");
}

void ManualExecutor::beginExternalWork() {
    std::lock_guard lock(mutex_);
    ++external_;
}

void ManualExecutor::endExternalWork() {
    {
        std::lock_guard lock(mutex_);
        --external_;
    }
    changed_.notify_all();
}

bool ManualExecutor::popReady(std::function<void()>& work) {
    // Only the pop holds the lock; the work runs outside it, so it can post without deadlocking.
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        return false;
    }
    work = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

std::size_t ManualExecutor::runPending() {
    std::size_t count = 0;
    std::function<void()> work;
    while (popReady(work)) {
        work();
        // Releases the finished work's captures before the next pop.
        work = nullptr;
        ++count;
    }
    return count;
}

bool ManualExecutor::runUntilIdle(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        runPending();
        std::unique_lock lock(mutex_);
        if (!queue_.empty()) {
            // Another thread posted after `runPending` emptied the queue.
            continue;
        }
        if (external_ == 0) {
            return true;
        }
        // The predicate wakes on new work or on the last background call ending; false means the
        // deadline passed first.
        if (!changed_.wait_until(lock, deadline, [this] { return !queue_.empty() || external_ == 0; })) {
            return false;
        }
    }
}

std::size_t ManualExecutor::outstandingExternalWork() const {
    std::lock_guard lock(mutex_);
    return external_;
}

}  // namespace lumenvale
