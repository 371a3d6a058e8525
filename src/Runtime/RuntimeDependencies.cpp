/*
 * Test defaults for the clock and date dependencies. Each one reports a runtime issue when used
 * and returns a default-built time; scheduleAt drops its work, so nothing scheduled on it ever
 * runs.
 */
#include "Runtime/RuntimeDependencies.h"

#include "Runtime/RuntimeIssue.h"

namespace lumenvale {

Instant UnimplementedClock::now() const {
    reportRuntimeIssue("Unimplemented: continuousClock.now");
    return Instant{};
}

void UnimplementedClock::scheduleAt(Instant, std::function<void()>) {
    reportRuntimeIssue("Unimplemented: continuousClock.sleep");
}

DateKey::Value DateKey::testValue() {
    return [] {
        reportRuntimeIssue("Unimplemented: date.now");
        return std::chrono::system_clock::time_point{};
    };
}

}  // namespace lumenvale
