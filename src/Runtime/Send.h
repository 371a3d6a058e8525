#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "Runtime/EffectContext.h"

namespace lumenvale {

// Returned by a send. Awaiting it returns once the store has reduced the action and the actions that
// reduction sent at once; a plain call needs no await. A cancelled effect's send does nothing, and
// awaiting it never returns (the effect ends there).
class SendAwaiter {
public:
    explicit SendAwaiter(EffectContext* context) : context_(context) {}
    bool await_ready() const noexcept { return !context_->isCancelled() && context_->storeIsIdle(); }
    void await_suspend(std::coroutine_handle<> handle) {
        if (!context_->isCancelled()) {
            context_->resumeWhenStoreIdle(handle);
        }
    }
    void await_resume() const noexcept {}

private:
    EffectContext* context_;
};

// The send function handed to an effect's body.
template <class Action>
class Send {
public:
    Send(std::function<void(Action)> sink, EffectContext* context) : sink_(std::move(sink)), context_(context) {}

    SendAwaiter operator()(Action action) const {
        if (!context_->isCancelled()) {
            sink_(std::move(action));
        }
        return SendAwaiter(context_);
    }

    bool isCancelled() const { return context_->isCancelled(); }
    EffectContext& context() const { return *context_; }

private:
    std::function<void(Action)> sink_;
    EffectContext* context_;
};

}  // namespace lumenvale
