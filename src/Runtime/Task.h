#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace lumenvale {

class RunningEffect;

namespace detail {

struct TaskPromiseBase {
    // The running effect this coroutine belongs to; inherited by every task it awaits.
    RunningEffect* effect = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) noexcept {
            auto next = finished.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
    std::optional<T> value;
    template <class U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T take() { return std::move(*value); }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
    void return_void() const noexcept {}
    void take() const noexcept {}
};

}  // namespace detail

// A lazily started coroutine that runs inside an effect. It starts when awaited (or when the effect starts
// it) and resumes only on the main executor. Destroying a suspended task destroys the coroutines it awaits.
template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::TaskPromise<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { destroy(); }

    auto operator co_await() && noexcept { return Awaiter{handle_}; }

    std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

private:
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    void destroy() {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }

    struct Awaiter {
        std::coroutine_handle<promise_type> handle;
        bool await_ready() const noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> awaiting) noexcept {
            handle.promise().effect = awaiting.promise().effect;
            handle.promise().continuation = awaiting;
            return handle;
        }
        T await_resume() {
            if (handle.promise().exception) {
                std::rethrow_exception(handle.promise().exception);
            }
            return handle.promise().take();
        }
    };

    std::coroutine_handle<promise_type> handle_;
};

// The running effect of the coroutine that awaits: what leaf awaiters use to resume and to check for
// cancellation.
template <class Promise>
RunningEffect& runningEffectOf(std::coroutine_handle<Promise> handle) {
    return *handle.promise().effect;
}

}  // namespace lumenvale
