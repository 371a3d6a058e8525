#pragma once

#include <memory>

#include "Runtime/MainExecutor.h"

namespace lumenvale {

// Registers the live values of the runtime's own dependencies (clock, date, notification centre) on the
// given main executor. Called once at start-up, before the first store is made.
void registerLiveRuntimeDependencies(const std::shared_ptr<MainExecutor>& executor);

}  // namespace lumenvale
