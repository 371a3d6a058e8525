/*
 * Pairs a single-consumer queue with a producer handle that share one locked state block. A
 * producer that pushes a value or finishes takes out any parked waiter under the lock and resumes
 * it, unlocked, on the executor the waiter recorded. The consumer's next() parks only when the
 * buffer is empty and unfinished, and takes the front value on resume. Tearing down the consumer
 * marks the block terminated, drops the waiter and runs the termination handler, after which
 * yields are ignored.
 */
#pragma once

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Runtime/RunningEffect.h"

namespace lumenvale {

// Stands for "no value" in streams of events that carry nothing.
struct Unit {
    bool operator==(const Unit&) const = default;
};

// A single-consumer stream of values that an effect awaits one at a time. Producers (`Continuation`) may
// yield from any thread; values wait in order until taken. Destroying the stream (the consumer's effect
// ended or was cancelled) runs its termination handler, which is where producers unregister.
template <class T>
class AsyncStream {
    // State owned jointly by the stream and every Continuation copy; every field is read and
    // written under `mutex`. `waiter` holds at most one parked coroutine, with the executor and
    // effect needed to resume it.
    struct Shared {
        std::mutex mutex;
        std::deque<T> buffer;
        bool finished = false;
        bool terminated = false;
        std::shared_ptr<MainExecutor> waiterExecutor;
        std::weak_ptr<RunningEffect> waiterEffect;
        std::coroutine_handle<> waiter;
        std::function<void()> onTermination;
    };

public:
    class Continuation {
    public:
        Continuation() = default;
        explicit Continuation(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

        void yield(T value) const {
            if (!shared_) {
                return;
            }
            std::unique_lock lock(shared_->mutex);
            // Values yielded after finish or after the consumer went away are dropped silently, so
            // a late producer never grows a buffer nobody reads.
            if (shared_->finished || shared_->terminated) {
                return;
            }
            shared_->buffer.push_back(std::move(value));
            wake(lock);
        }

        void finish() const {
            if (!shared_) {
                return;
            }
            std::unique_lock lock(shared_->mutex);
            shared_->finished = true;
            wake(lock);
        }

        // Called once when the consumer goes away (on the consumer's thread).
        void onTermination(std::function<void()> handler) const {
            if (!shared_) {
                return;
            }
            std::unique_lock lock(shared_->mutex);
            // If the consumer is already gone the handler runs at once, after unlocking, so it can
            // call isTerminated or yield without deadlocking on this mutex.
            if (shared_->terminated) {
                lock.unlock();
                handler();
                return;
            }
            shared_->onTermination = std::move(handler);
        }

        bool isTerminated() const {
            if (!shared_) {
                return true;
            }
            std::lock_guard lock(shared_->mutex);
            return shared_->terminated;
        }

    private:
        // Exchanges the waiter out while locked so two producers cannot both resume it, then
        // unlocks before resuming because the resumed coroutine takes the same mutex in
        // await_resume.
        void wake(std::unique_lock<std::mutex>& lock) const {
            auto waiter = std::exchange(shared_->waiter, {});
            if (!waiter) {
                return;
            }
            auto executor = std::move(shared_->waiterExecutor);
            auto effect = std::move(shared_->waiterEffect);
            lock.unlock();
            RunningEffect::resumeOn(*executor, std::move(effect), waiter);
        }

        std::shared_ptr<Shared> shared_;
    };

    static std::pair<AsyncStream, Continuation> make() {
        auto shared = std::make_shared<Shared>();
        return {AsyncStream(shared), Continuation(shared)};
    }

    AsyncStream(AsyncStream&& other) noexcept : shared_(std::exchange(other.shared_, {})) {}
    AsyncStream& operator=(AsyncStream&& other) noexcept {
        if (this != &other) {
            // Move assignment terminates the stream being replaced first, so its producers see it
            // as gone and its handler runs.
            terminate();
            shared_ = std::exchange(other.shared_, {});
        }
        return *this;
    }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    ~AsyncStream() { terminate(); }

    class NextAwaiter {
    public:
        explicit NextAwaiter(Shared* shared) : shared_(shared) {}
        bool await_ready() const {
            std::lock_guard lock(shared_->mutex);
            return !shared_->buffer.empty() || shared_->finished;
        }
        template <class Promise>
        bool await_suspend(std::coroutine_handle<Promise> handle) {
            RunningEffect& effect = runningEffectOf(handle);
            if (effect.isCancelled()) {
                return true;
            }
            std::lock_guard lock(shared_->mutex);
            // Rechecks under the lock: a value or finish may have arrived since await_ready, and
            // returning false then resumes the coroutine at once instead of parking it.
            if (!shared_->buffer.empty() || shared_->finished) {
                return false;
            }
            shared_->waiter = handle;
            shared_->waiterExecutor = effect.sharedExecutor();
            shared_->waiterEffect = effect.weak_from_this();
            return true;
        }
        std::optional<T> await_resume() {
            std::lock_guard lock(shared_->mutex);
            if (shared_->buffer.empty()) {
                return std::nullopt;
            }
            auto value = std::move(shared_->buffer.front());
            shared_->buffer.pop_front();
            return value;
        }

    private:
        Shared* shared_;
    };

    // The next value, or none once the stream has finished and is empty.
    NextAwaiter next() { return NextAwaiter(shared_.get()); }

private:
    explicit AsyncStream(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    // Clears the waiter and takes the handler while locked, then runs the handler unlocked for the
    // same reason as in onTermination; moving it out first means it runs once.
    void terminate() {
        if (!shared_) {
            return;
        }
        std::function<void()> handler;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->terminated = true;
            shared_->waiter = {};
            shared_->waiterEffect.reset();
            shared_->waiterExecutor.reset();
            handler = std::move(shared_->onTermination);
            shared_->onTermination = nullptr;
        }
        if (handler) {
            handler();
        }
        shared_.reset();
    }

    std::shared_ptr<Shared> shared_;
};

}  // namespace lumenvale
