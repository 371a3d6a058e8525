#pragma once

#include <coroutine>
#include <functional>
#include <memory>

#include "Runtime/CancelToken.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/Task.h"

namespace lumenvale {

class EffectRegistry;

// One running `run` effect (or spawned task): owns the coroutine (and the body that made it), resumes it on
// the main executor with the dependencies current at the effect's creation, and destroys it when it ends or
// is cancelled. A cancelled effect never resumes again.
class RunningEffect : public std::enable_shared_from_this<RunningEffect> {
public:
    using Starter = std::function<Task<>(RunningEffect&)>;

    // `dependencies` are those current when the effect was made: what its coroutine and its background
    // calls read.
    RunningEffect(const std::shared_ptr<EffectRegistry>& registry, const std::shared_ptr<CancelToken>& token,
                  std::shared_ptr<const DependencyValues> dependencies);
    ~RunningEffect();
    RunningEffect(const RunningEffect&) = delete;
    RunningEffect& operator=(const RunningEffect&) = delete;

    // Creates the coroutine with `starter` (`keepAlive` holds what the coroutine needs until it ends) and
    // schedules its first step on the main executor. `onEnd` runs once, when the coroutine ends or is
    // cancelled.
    void start(std::shared_ptr<void> keepAlive, Starter starter, std::function<void()> onEnd);

    bool isCancelled() const { return cancelled_; }
    bool hasEnded() const { return ended_; }
    void cancel();

    MainExecutor& executor() const { return *executor_; }
    const std::shared_ptr<MainExecutor>& sharedExecutor() const { return executor_; }
    const std::shared_ptr<const DependencyValues>& dependencies() const { return dependencies_; }

    // Resumes `handle` (a coroutine of this effect) later on the main executor.
    void resumeLater(std::coroutine_handle<> handle);
    // The same from any thread: the effect is only looked at on the main thread.
    static void resumeOn(MainExecutor& executor, std::weak_ptr<RunningEffect> effect,
                         std::coroutine_handle<> handle);

    // Whether the store is between reductions; `co_await send` waits for it otherwise.
    bool storeIsIdle() const;
    void resumeWhenStoreIdle(std::coroutine_handle<> handle);

private:
    void resumeNow(std::coroutine_handle<> handle);
    void end();

    std::weak_ptr<EffectRegistry> registry_;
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
