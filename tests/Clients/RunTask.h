#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "Runtime/ManualExecutor.h"
#include "Runtime/Spawn.h"
#include "Runtime/Task.h"
#include "support/HandOver.h"

namespace lumenvale::testing {

// Runs a client operation's task to its end on a test executor; none when it did not finish.
template <class T>
std::optional<T> runToEnd(Task<T> task) {
    auto executor = std::make_shared<ManualExecutor>();
    std::optional<T> result;
    auto handle =
        spawn(executor, handOver(std::move(task)), [&result](T value) { result.emplace(std::move(value)); });
    executor->runUntilIdle();
    return result;
}

namespace detail {
inline Task<bool> finishing(Task<> task) {
    co_await std::move(task);
    co_return true;
}
}  // namespace detail

// Whether a task without a result ran to its end.
inline bool runToEnd(Task<> task) {
    return runToEnd(detail::finishing(std::move(task))).value_or(false);
}

// A task started now and kept running across the test's steps, for operations a test holds open.
template <class T>
class Running {
public:
    Running(std::shared_ptr<ManualExecutor> executor, Task<T> task)
        : handle_(spawn(std::move(executor), handOver(std::move(task)),
                        [this](T value) { result_.emplace(std::move(value)); })) {}
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool finished() const { return result_.has_value(); }
    const std::optional<T>& result() const { return result_; }
    void cancel() { handle_.cancel(); }

private:
    std::optional<T> result_;
    TaskHandle handle_;
};

}  // namespace lumenvale::testing
