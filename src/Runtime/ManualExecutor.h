#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "Runtime/MainExecutor.h"

namespace lumenvale {

// The executor of tests: work runs only when the test asks. It has no time of its own: tests move time
// with a TestClock, which wakes sleepers through `post`.
class ManualExecutor final : public MainExecutor {
public:
    void post(std::function<void()> work) override;
    // Reported as a runtime issue and dropped: a test that needs delays drives them through TestClock.
    void postAfter(Duration delay, std::function<void()> work) override;
    void beginExternalWork() override;
    void endExternalWork() override;

    // Runs what is queued, and what that work queues in turn, without waiting. Returns the number run.
    std::size_t runPending();

    // Like runPending, but also waits for background work to post back, up to `patience`.
    // Returns false when background work was still outstanding after that.
    bool runUntilIdle(std::chrono::milliseconds patience = std::chrono::seconds(10));

    std::size_t outstandingExternalWork() const;

private:
    bool popReady(std::function<void()>& work);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::size_t external_ = 0;
};

}  // namespace lumenvale
