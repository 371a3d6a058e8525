#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "Runtime/Clock.h"
#include "Runtime/ManualExecutor.h"

namespace lumenvale {

// Virtual time for tests: nothing sleeps until the test advances the clock, and every wake-up runs the
// executor until it is idle before time moves on.
class TestClock final : public Clock {
public:
    explicit TestClock(std::shared_ptr<ManualExecutor> executor) : executor_(std::move(executor)) {}

    Instant now() const override { return now_; }
    void scheduleAt(Instant deadline, std::function<void()> work) override;

    void advance(Duration by);
    void advanceTo(Instant target);
    // Advances until nothing is scheduled any more.
    void run();
    std::size_t scheduledCount() const { return scheduled_.size(); }

private:
    std::shared_ptr<ManualExecutor> executor_;
    Instant now_{};
    std::uint64_t sequence_ = 0;
    std::map<std::pair<Instant, std::uint64_t>, std::function<void()>> scheduled_;
};

}  // namespace lumenvale
