#pragma once

#include <functional>

#include "Runtime/Time.h"

namespace lumenvale {

// The thread that runs the stores, reducers and every effect's coroutine. `post` may be called from any
// thread; the work always runs on the main thread, in the order it was posted.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;

    virtual void post(std::function<void()> work) = 0;
    virtual void postAfter(Duration delay, std::function<void()> work) = 0;

    // Work started elsewhere that will post back later (a background call). A manual executor waits for it
    // when asked to run until idle; a live one ignores it.
    virtual void beginExternalWork() {}
    virtual void endExternalWork() {}
};

}  // namespace lumenvale
