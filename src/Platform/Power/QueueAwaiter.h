#pragma once

#include <functional>
#include <utility>

#include "Platform/Power/SerialQueue.h"
#include "Runtime/Background.h"

namespace lumenvale {

// Runs `fn` as one item of `queue` and resumes the awaiting effect on the main executor with its result.
// A cancelled effect never resumes; the item still runs.
template <class Fn>
auto onQueue(SerialQueue& queue, Fn fn) {
    return detail::OffThreadAwaiter<Fn>([&queue](std::function<void()> job) { queue.post(std::move(job)); },
                                        std::move(fn));
}

}  // namespace lumenvale
