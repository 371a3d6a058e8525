#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "Platform/Power/SerialQueue.h"
#include "Runtime/EffectContext.h"
#include "Runtime/Task.h"

namespace lumenvale {

namespace detail {

template <class R>
struct QueueResult {
    std::optional<R> value;
    std::exception_ptr exception;
};
template <>
struct QueueResult<void> {
    std::exception_ptr exception;
};

template <class Fn>
class QueueAwaiter {
public:
    using Result = std::invoke_result_t<Fn&>;

    QueueAwaiter(SerialQueue& queue, Fn fn)
        : queue_(queue), fn_(std::move(fn)), result_(std::make_shared<QueueResult<Result>>()) {}

    bool await_ready() const noexcept { return false; }

    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        EffectContext& context = contextOf(handle);
        if (context.isCancelled()) {
            return;
        }
        auto executor = context.sharedExecutor();
        std::weak_ptr<EffectContext> weak = context.weak_from_this();
        executor->beginExternalWork();
        queue_.post([fn = std::move(fn_), result = result_, executor, weak, handle]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    fn();
                } else {
                    result->value.emplace(fn());
                }
            } catch (...) {
                result->exception = std::current_exception();
            }
            EffectContext::resumeOn(*executor, weak, handle);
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
    SerialQueue& queue_;
    Fn fn_;
    std::shared_ptr<QueueResult<Result>> result_;
};

}  // namespace detail

// Runs `fn` as one item of `queue` and resumes the awaiting effect on the main executor with its result.
// A cancelled effect never resumes; the item still runs.
template <class Fn>
auto onQueue(SerialQueue& queue, Fn fn) {
    return detail::QueueAwaiter<Fn>(queue, std::move(fn));
}

}  // namespace lumenvale
