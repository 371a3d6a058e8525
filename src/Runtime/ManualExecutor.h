#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>

#include "Runtime/MainExecutor.h"

namespace lumenvale {

// The executor of tests: work runs only when the test asks, and delayed work waits for virtual time.
class ManualExecutor final : public MainExecutor {
public:
    void post(std::function<void()> work) override;
    void postAfter(Duration delay, std::function<void()> work) override;
    void beginExternalWork() override;
    void endExternalWork() override;

    // Runs what is queued, and what that work queues in turn, without waiting. Returns the number run.
    std::size_t runPending();

    // Like runPending, but also waits for background work to post back, up to `patience`.
    // Returns false when background work was still outstanding after that.
    bool runUntilIdle(std::chrono::milliseconds patience = std::chrono::seconds(10));

    // Moves virtual time forward, running delayed work as it falls due.
    void advance(Duration by);

    Instant now() const;
    std::size_t outstandingExternalWork() const;

private:
    bool popReady(std::function<void()>& work);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::multimap<Instant, std::function<void()>> delayed_;
    Instant now_{};
    std::size_t external_ = 0;
};

}  // namespace lumenvale
