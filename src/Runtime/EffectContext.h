#pragma once

#include <coroutine>
#include <functional>
#include <memory>

#include "Runtime/CancelToken.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/Task.h"

namespace lumenvale {

class EffectRuntime;

// One running `run` effect: owns the coroutine (and the body that made it), resumes it on the main
// executor with the dependencies current at the effect's creation, and destroys it when it ends or is
// cancelled. A cancelled effect never resumes again.
class EffectContext : public std::enable_shared_from_this<EffectContext> {
public:
    using Starter = std::function<Task<>(EffectContext&)>;

    EffectContext(const std::shared_ptr<EffectRuntime>& runtime, const std::shared_ptr<CancelToken>& token);
    ~EffectContext();
    EffectContext(const EffectContext&) = delete;
    EffectContext& operator=(const EffectContext&) = delete;

    // Creates the coroutine with `starter` (which keeps what it needs alive in the context) and schedules
    // its first step on the main executor. `onEnd` runs once, when the coroutine ends or is cancelled.
    void start(std::shared_ptr<void> keepAlive, Starter starter, std::function<void()> onEnd);

    bool isCancelled() const { return cancelled_; }
    bool hasEnded() const { return ended_; }
    void cancel();

    MainExecutor& executor() const { return *executor_; }
    const std::shared_ptr<MainExecutor>& sharedExecutor() const { return executor_; }

    // Resumes `handle` (a coroutine of this effect) later on the main executor.
    void resumeLater(std::coroutine_handle<> handle);
    // The same from any thread: the context is only looked at on the main thread.
    static void resumeOn(MainExecutor& executor, std::weak_ptr<EffectContext> context,
                         std::coroutine_handle<> handle);

    // Whether the store is between reductions; `co_await send` waits for it otherwise.
    bool storeIsIdle() const;
    void resumeWhenStoreIdle(std::coroutine_handle<> handle);

private:
    void resumeNow(std::coroutine_handle<> handle);
    void end();

    std::weak_ptr<EffectRuntime> runtime_;
    std::shared_ptr<MainExecutor> executor_;
    std::shared_ptr<const DependencyValues> dependencies_;
    std::shared_ptr<CancelToken> token_;
    CancelToken::Registration cancelRegistration_;
    std::shared_ptr<void> keepAlive_;
    std::coroutine_handle<Task<>::promise_type> root_;
    std::function<void()> onEnd_;
    bool cancelled_ = false;
    bool ended_ = false;
    bool executing_ = false;
};

}  // namespace lumenvale
