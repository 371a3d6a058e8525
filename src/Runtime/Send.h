#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "Runtime/RunningEffect.h"

namespace lumenvale {

// Returned by a send. Awaiting it returns once the store has reduced the action and the actions that
// reduction sent at once; a plain call needs no await. A cancelled effect's send does nothing, and
// awaiting it never returns (the effect ends there).
class SendAwaiter {
public:
    explicit SendAwaiter(RunningEffect* effect) : effect_(effect) {}
    bool await_ready() const noexcept { return !effect_->isCancelled() && effect_->storeIsIdle(); }
    void await_suspend(std::coroutine_handle<> handle) {
        if (!effect_->isCancelled()) {
            effect_->resumeWhenStoreIdle(handle);
        }
    }
    void await_resume() const noexcept {}

private:
    RunningEffect* effect_;
};

// The send function handed to an effect's body.
template <class Action>
class Send {
public:
    Send(std::function<void(Action)> sink, RunningEffect* effect) : sink_(std::move(sink)), effect_(effect) {}

    SendAwaiter operator()(Action action) const {
        if (!effect_->isCancelled()) {
            sink_(std::move(action));
        }
        return SendAwaiter(effect_);
    }

    bool isCancelled() const { return effect_->isCancelled(); }
    RunningEffect& effect() const { return *effect_; }

private:
    std::function<void(Action)> sink_;
    RunningEffect* effect_;
};

}  // namespace lumenvale
