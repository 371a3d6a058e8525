#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "Runtime/DependencyValues.h"
#include "Runtime/EffectContext.h"
#include "Runtime/EffectRuntime.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/Task.h"

namespace lumenvale {

// A task started outside any store (by a view or a manager). Destroying the handle cancels the task: it
// never resumes and its completion is never called.
class [[nodiscard]] TaskHandle {
public:
    TaskHandle() = default;
    TaskHandle(std::shared_ptr<EffectRuntime> runtime) : runtime_(std::move(runtime)) {}  // NOLINT
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept {
        cancel();
        runtime_ = std::move(other.runtime_);
        return *this;
    }
    ~TaskHandle() { cancel(); }

    void cancel() {
        if (runtime_) {
            runtime_->cancelAll();
            runtime_.reset();
        }
    }
    bool isRunning() const { return runtime_ && runtime_->runningEffectCount() > 0; }

private:
    std::shared_ptr<EffectRuntime> runtime_;
};

namespace detail {
template <class T>
Task<> runAndDeliver(Task<T> task, std::function<void(T)> onDone) {
    T value = co_await std::move(task);
    if (onDone) {
        onDone(std::move(value));
    }
}
inline Task<> runAndDeliver(Task<> task, std::function<void()> onDone) {
    co_await std::move(task);
    if (onDone) {
        onDone();
    }
}
}  // namespace detail

namespace detail {
inline TaskHandle startDetached(std::shared_ptr<MainExecutor> executor, std::shared_ptr<void> keepAlive,
                               std::function<Task<>()> makeTask) {
    auto runtime = std::make_shared<EffectRuntime>(std::move(executor), DependencyValues::currentShared());
    auto context = std::make_shared<EffectContext>(runtime, runtime->rootToken()->child());
    context->start(std::move(keepAlive), [makeTask = std::move(makeTask)](EffectContext&) { return makeTask(); },
                   [] {});
    return TaskHandle(runtime);
}
}  // namespace detail

// Runs `task` on `executor` with the current dependencies and calls `onDone` with its result on the main
// thread.
template <class T>
TaskHandle spawn(std::shared_ptr<MainExecutor> executor, Task<T> task,
                 std::type_identity_t<std::function<void(T)>> onDone) {
    auto holder = std::make_shared<Task<T>>(std::move(task));
    auto callback = std::make_shared<std::function<void(T)>>(std::move(onDone));
    return detail::startDetached(std::move(executor), holder, [holder, callback] {
        return detail::runAndDeliver(std::move(*holder), std::move(*callback));
    });
}

inline TaskHandle spawn(std::shared_ptr<MainExecutor> executor, Task<> task, std::function<void()> onDone = {}) {
    auto holder = std::make_shared<Task<>>(std::move(task));
    auto callback = std::make_shared<std::function<void()>>(std::move(onDone));
    return detail::startDetached(std::move(executor), holder, [holder, callback] {
        return detail::runAndDeliver(std::move(*holder), std::move(*callback));
    });
}

}  // namespace lumenvale
