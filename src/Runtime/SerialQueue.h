#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Time.h"

namespace lumenvale {

// Cancels delayed work of a SerialQueue when destroyed (or on cancel()); detach() lets the work run anyway.
class [[nodiscard]] ScheduledWork {
public:
    ScheduledWork() = default;
    explicit ScheduledWork(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
    ScheduledWork(ScheduledWork&&) noexcept = default;
    ScheduledWork& operator=(ScheduledWork&& other) noexcept {
        if (this != &other) {
            cancel();
            cancelled_ = std::move(other.cancelled_);
        }
        return *this;
    }
    ScheduledWork(const ScheduledWork&) = delete;
    ScheduledWork& operator=(const ScheduledWork&) = delete;
    ~ScheduledWork() { cancel(); }

    void cancel() {
        if (cancelled_) {
            cancelled_->store(true);
            cancelled_.reset();
        }
    }
    void detach() { cancelled_.reset(); }
    bool isPending() const { return cancelled_ && !cancelled_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// One worker thread running its work one item at a time: posted work in FIFO order, delayed work once due
// (in deadline order, FIFO among equal deadlines). The thread starts with the first work and ends once it
// has had nothing to do, and nothing scheduled, for `idleTimeout`; the next work starts another. At stop
// (or destruction) posted work still runs, delayed work that is not due yet is dropped, and whatever is
// posted afterwards is dropped too.
class SerialQueue {
public:
    static constexpr Duration kDefaultIdleTimeout = std::chrono::seconds(10);

    // `name` is a dotted label; the thread is named after its last part.
    explicit SerialQueue(std::string name, Duration idleTimeout = kDefaultIdleTimeout);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Runs what was posted, then ends the thread. Idempotent.
    void stop();

    void post(std::function<void()> work);
    ScheduledWork postAfter(Duration delay, std::function<void()> work);
    // Runs `work` every `interval`, first one interval from now; a late run does not move the later ones.
    ScheduledWork scheduleRepeating(Duration interval, std::function<void()> work);

    bool isCurrent() const { return std::this_thread::get_id() == threadId_.load(); }
    // Whether the worker thread exists now.
    bool hasThread() const;
    const std::string& name() const { return name_; }

    // Runs `fn` on the queue and waits for its result. Never call it from the queue itself.
    template <class Fn>
    std::invoke_result_t<Fn&> sync(Fn fn) {
        using R = std::invoke_result_t<Fn&>;
        if (isCurrent()) {
            return fn();
        }
        std::packaged_task<R()> task(std::move(fn));
        auto future = task.get_future();
        auto shared = std::make_shared<std::packaged_task<R()>>(std::move(task));
        post([shared] { (*shared)(); });
        return future.get();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Delayed {
        std::function<void()> work;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    void run();
    // Starts the worker unless it runs; the caller holds `mutex_`.
    void wake();
    // Takes the delayed work that was cancelled out of the queue; the caller holds `mutex_`.
    std::vector<Delayed> takeCancelled();
    void schedule(Clock::time_point at, Delayed delayed);
    void repeat(Clock::time_point at, Duration interval, std::shared_ptr<std::function<void()>> work,
                std::shared_ptr<std::atomic<bool>> cancelled);

    std::string name_;
    Duration idleTimeout_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> ready_;
    std::multimap<Clock::time_point, Delayed> delayed_;
    bool stopping_ = false;
    bool finished_ = false;
    bool running_ = false;  // the worker is in run()
    std::atomic<std::thread::id> threadId_;
    std::thread thread_;
};

}  // namespace lumenvale
