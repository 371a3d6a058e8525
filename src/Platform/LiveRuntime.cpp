/*
 * Registers the live clock, date and notification centre. The centre is made once here and shared,
 * while a new clock is built at each resolve.
 */
#include "Platform/LiveRuntime.h"

#include <chrono>

#include "Runtime/RuntimeDependencies.h"

namespace lumenvale {

void registerLiveRuntimeDependencies(const std::shared_ptr<MainExecutor>& executor) {
    DependencyValues::registerLiveValue<ContinuousClockKey>(
        [executor]() -> std::shared_ptr<Clock> { return std::make_shared<ContinuousClock>(executor); });
    DependencyValues::registerLiveValue<DateKey>([] {
        return DateKey::Value([] { return std::chrono::system_clock::now(); });
    });
    // Made outside the factory so that every resolve returns this same instance.
    auto center = NotificationCenter::make();
    DependencyValues::registerLiveValue<NotificationCenterKey>([center] { return center; });
}

}  // namespace lumenvale
