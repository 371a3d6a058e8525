#pragma once

#include <coroutine>
#include <functional>
#include <memory>

#include "Runtime/RunningEffect.h"
#include "Runtime/Time.h"

namespace lumenvale {

class Timer;

// A monotonic clock that effects sleep on. `scheduleAt` runs `work` on the main executor once the clock
// has reached `deadline`.
class Clock : public std::enable_shared_from_this<Clock> {
public:
    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    virtual void scheduleAt(Instant deadline, std::function<void()> work) = 0;

    class SleepAwaiter {
    public:
        SleepAwaiter(std::shared_ptr<Clock> clock, Instant deadline)
            : clock_(std::move(clock)), deadline_(deadline) {}
        bool await_ready() const noexcept { return false; }
        template <class Promise>
        void await_suspend(std::coroutine_handle<Promise> handle) {
            suspend(runningEffectOf(handle), handle);
        }
        void await_resume() const noexcept {}

    private:
        void suspend(RunningEffect& effect, std::coroutine_handle<> handle);
        std::shared_ptr<Clock> clock_;
        Instant deadline_;
    };

    SleepAwaiter sleep(Duration duration) { return SleepAwaiter(shared_from_this(), now() + duration); }
    SleepAwaiter sleepUntil(Instant deadline) { return SleepAwaiter(shared_from_this(), deadline); }

    // Ticks at start + interval, start + 2 × interval, … measured from now; a late tick does not move the
    // ones after it.
    Timer timer(Duration interval);
};

class Timer {
public:
    Timer(std::shared_ptr<Clock> clock, Duration interval)
        : clock_(std::move(clock)), interval_(interval), next_(clock_->now() + interval) {}

    // Waits for the next tick.
    Clock::SleepAwaiter next() {
        auto deadline = next_;
        next_ += interval_;
        return clock_->sleepUntil(deadline);
    }

private:
    std::shared_ptr<Clock> clock_;
    Duration interval_;
    Instant next_;
};

inline Timer Clock::timer(Duration interval) {
    return Timer(shared_from_this(), interval);
}

// Real monotonic time; sleeping goes through the main executor's delayed work.
class ContinuousClock final : public Clock {
public:
    explicit ContinuousClock(std::shared_ptr<MainExecutor> executor) : executor_(std::move(executor)) {}
    Instant now() const override;
    void scheduleAt(Instant deadline, std::function<void()> work) override;

private:
    std::shared_ptr<MainExecutor> executor_;
};

}  // namespace lumenvale
