#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Runtime/Clock.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/NotificationCenter.h"

namespace lumenvale {

// A clock that must be overridden in tests: using it reports a runtime issue and it never wakes anyone.
class UnimplementedClock final : public Clock {
public:
    Instant now() const override;
    void scheduleAt(Instant deadline, std::function<void()> work) override;
};

// The injected monotonic clock of every feature (sleeps, periodic timers).
struct ContinuousClockKey {
    using Value = std::shared_ptr<Clock>;
    static Value testValue() { return std::make_shared<UnimplementedClock>(); }
    static const char* name() { return "continuousClock"; }
};

// Wall-clock time, for what is shown or logged as a date (the lock's start time).
struct DateKey {
    using Value = std::function<std::chrono::system_clock::time_point()>;
    static Value testValue();
    static const char* name() { return "date"; }
};

// The in-process notification centre. Tests get a fresh one each, which they may observe freely.
struct NotificationCenterKey {
    using Value = std::shared_ptr<NotificationCenter>;
    static Value testValue() { return NotificationCenter::make(); }
    static Value previewValue() { return NotificationCenter::make(); }
    static const char* name() { return "notificationCenter"; }
};

}  // namespace lumenvale
