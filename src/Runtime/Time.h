#pragma once

#include <chrono>

namespace lumenvale {

// Durations and instants of the runtime's clocks: monotonic, never wall-clock time.
using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

}  // namespace lumenvale
