#pragma once

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "Runtime/RunningEffect.h"

namespace lumenvale {

// Threads for blocking calls. A job never waits for a free thread: the pool grows while every thread is
// busy, and a thread left idle for `idleTimeout` ends. Destroying the pool (at exit) waits for nothing:
// idle threads end, jobs not yet started are dropped, and running ones end when their call returns.
class BackgroundPool {
public:
    static BackgroundPool& shared();

    explicit BackgroundPool(std::chrono::milliseconds idleTimeout = std::chrono::seconds(10));
    ~BackgroundPool();
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    void submit(std::function<void()> job);

    // The threads alive now, busy or idle.
    std::size_t threadCount() const;

private:
    struct Shared;
    static void work(const std::shared_ptr<Shared>& shared);

    // Outlives the pool while a thread still runs.
    std::shared_ptr<Shared> shared_;
};

namespace detail {

template <class R>
struct BackgroundResult {
    std::optional<R> value;
    std::exception_ptr exception;
};
template <>
struct BackgroundResult<void> {
    std::exception_ptr exception;
};

// Runs `fn` through `submit` (a thread pool, a serial queue) and resumes the awaiting effect on the main
// executor with its result.
template <class Fn>
class OffThreadAwaiter {
public:
    using Result = std::invoke_result_t<Fn&>;
    using Submit = std::function<void(std::function<void()>)>;

    OffThreadAwaiter(Submit submit, Fn fn)
        : submit_(std::move(submit)),
          fn_(std::move(fn)),
          result_(std::make_shared<BackgroundResult<Result>>()) {}

    bool await_ready() const noexcept { return false; }

    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        RunningEffect& effect = runningEffectOf(handle);
        if (effect.isCancelled()) {
            return;
        }
        auto executor = effect.sharedExecutor();
        std::weak_ptr<RunningEffect> weak = effect.weak_from_this();
        executor->beginExternalWork();
        submit_([fn = std::move(fn_), result = result_, executor, weak, handle,
                 dependencies = effect.dependencies()]() mutable {
            DependencyScope scope(dependencies);
            try {
                if constexpr (std::is_void_v<Result>) {
                    fn();
                } else {
                    result->value.emplace(fn());
                }
            } catch (...) {
                result->exception = std::current_exception();
            }
            RunningEffect::resumeOn(*executor, weak, handle);
            executor->endExternalWork();
        });
    }

    Result await_resume() {
        if (result_->exception) {
            std::rethrow_exception(result_->exception);
        }
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*result_->value);
        }
    }

private:
    Submit submit_;
    Fn fn_;
    std::shared_ptr<BackgroundResult<Result>> result_;
};

}  // namespace detail

// Runs a blocking call on a background thread, with the dependencies of the awaiting effect, and resumes
// that effect on the main executor with its result. If the effect is cancelled meanwhile, the call still
// finishes but the effect never resumes.
template <class Fn>
auto background(Fn fn) {
    return detail::OffThreadAwaiter<Fn>(
        [](std::function<void()> job) { BackgroundPool::shared().submit(std::move(job)); }, std::move(fn));
}

}  // namespace lumenvale
