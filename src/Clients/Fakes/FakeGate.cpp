/*
 * Holds asynchronous fake operations open by parking each caller on a one-element stream until
 * release finishes it.
 */
#include "Clients/Fakes/FakeGate.h"

#include <algorithm>
#include <utility>

namespace lumenvale {

void FakeGate::release() {
    // held_ is cleared first, so a call that arrives while the waiters are finished passes
    // straight through.
    held_ = false;
    auto waiting = std::exchange(waiting_, {});
    for (const auto& continuation : waiting) {
        continuation.finish();
    }
}

std::size_t FakeGate::waitingCount() const {
    return static_cast<std::size_t>(
        std::count_if(waiting_.begin(), waiting_.end(), [](const auto& c) { return !c.isTerminated(); }));
}

Task<> FakeGate::pass() {
    if (!held_) {
        co_return;
    }
    // Waits whose streams have ended are dropped before a new one is added.
    std::erase_if(waiting_, [](const auto& c) { return c.isTerminated(); });
    auto made = AsyncStream<Unit>::make();
    waiting_.push_back(made.second);
    co_await made.first.next();
}

}  // namespace lumenvale
