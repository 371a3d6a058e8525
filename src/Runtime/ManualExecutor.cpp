#include "Runtime/ManualExecutor.h"

namespace lumenvale {

void ManualExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void ManualExecutor::postAfter(Duration delay, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    delayed_.emplace(now_ + (delay < Duration::zero() ? Duration::zero() : delay), std::move(work));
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
            continue;
        }
        if (external_ == 0) {
            return true;
        }
        if (!changed_.wait_until(lock, deadline, [this] { return !queue_.empty() || external_ == 0; })) {
            return false;
        }
    }
}

void ManualExecutor::advance(Duration by) {
    Instant target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + by;
    }
    runPending();
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (delayed_.empty() || delayed_.begin()->first > target) {
                now_ = target;
                break;
            }
            auto first = delayed_.begin();
            now_ = first->first;
            work = std::move(first->second);
            delayed_.erase(first);
        }
        work();
        runPending();
    }
    runPending();
}

Instant ManualExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t ManualExecutor::outstandingExternalWork() const {
    std::lock_guard lock(mutex_);
    return external_;
}

}  // namespace lumenvale
