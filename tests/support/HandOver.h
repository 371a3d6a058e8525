#pragma once

#include <memory>
#include <utility>

#include "Runtime/Task.h"

namespace lumenvale::testing {

// A body for spawn that hands over a task already made, for helpers that take a client operation's task
// (whose arguments live in its own frame). Coroutine lambdas go to spawn themselves, as bodies.
template <class T>
auto handOver(Task<T> task) {
    return [task = std::make_shared<Task<T>>(std::move(task))] {
        return std::move(*task);
    };
}

}  // namespace lumenvale::testing
