#pragma once

#include <cstddef>
#include <vector>

#include "Runtime/AsyncStream.h"
#include "Runtime/Task.h"

namespace lumenvale {

// Lets a test hold a fake's asynchronous operation open, to check what happens while it runs. Open by
// default. Main thread only, like the effects that pass it.
class FakeGate {
public:
    // Calls that reach the gate from now on wait.
    void hold() { held_ = true; }

    // Opens the gate; the waiting calls go on at the executor's next turn.
    void release();

    bool isHeld() const { return held_; }

    // Calls waiting at the gate now; a call whose effect was cancelled no longer counts.
    std::size_t waitingCount() const;

    Task<> pass();

private:
    bool held_ = false;
    std::vector<AsyncStream<Unit>::Continuation> waiting_;
};

}  // namespace lumenvale
