#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "Runtime/DependencyValues.h"
#include "Runtime/EffectRegistry.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/RunningEffect.h"
#include "Runtime/Task.h"

namespace lumenvale {

// A task started outside any store (by a view or a manager). Destroying the handle cancels the task: it
// never resumes and its completion is never called.
class [[nodiscard]] TaskHandle {
public:
    TaskHandle() = default;
    TaskHandle(std::shared_ptr<EffectRegistry> registry) : registry_(std::move(registry)) {}  // NOLINT
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept {
        cancel();
        registry_ = std::move(other.registry_);
        return *this;
    }
    ~TaskHandle() { cancel(); }

    void cancel() {
        if (registry_) {
            registry_->cancelAll();
            registry_.reset();
        }
    }
    bool isRunning() const { return registry_ && registry_->runningCount() > 0; }

private:
    std::shared_ptr<EffectRegistry> registry_;
};

namespace detail {

template <class>
struct TaskResult;
template <class T>
struct TaskResult<Task<T>> {
    using type = T;
};

template <class T>
struct DoneCallback {
    using type = std::function<void(T)>;
};
template <>
struct DoneCallback<void> {
    using type = std::function<void()>;
};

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

inline TaskHandle startDetached(std::shared_ptr<MainExecutor> executor, std::shared_ptr<void> keepAlive,
                                std::function<Task<>()> makeTask) {
    auto dependencies = DependencyValues::currentShared();
    auto registry = std::make_shared<EffectRegistry>(std::move(executor), dependencies);
    auto effect =
        std::make_shared<RunningEffect>(registry, registry->rootToken()->child(), std::move(dependencies));
    effect->start(
        std::move(keepAlive), [makeTask = std::move(makeTask)](RunningEffect&) { return makeTask(); }, [] {});
    return TaskHandle(registry);
}

}  // namespace detail

// Runs the task that `body` makes on `executor`, with the current dependencies, and calls `onDone` with its
// result on the main thread. Like an effect's body, `body` (and what it captures) lives until the task
// ends, so a coroutine lambda may capture what it uses.
template <class Body, class T = typename detail::TaskResult<std::invoke_result_t<Body&>>::type>
TaskHandle spawn(std::shared_ptr<MainExecutor> executor, Body body,
                 typename detail::DoneCallback<T>::type onDone = {}) {
    auto kept = std::make_shared<Body>(std::move(body));
    auto callback = std::make_shared<typename detail::DoneCallback<T>::type>(std::move(onDone));
    return detail::startDetached(std::move(executor), kept, [kept, callback] {
        return detail::runAndDeliver((*kept)(), std::move(*callback));
    });
}

}  // namespace lumenvale
