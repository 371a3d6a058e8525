#pragma once

#include <cstddef>
#include <string_view>

namespace lumenvale {

namespace detail {
bool isTracing();
void writeTrace(std::string_view step);
}  // namespace detail

// Stamps a step of a time-critical sequence (the lock) on the monotonic clock, for the benchmarks that
// break its latency down. Only when the environment has LUMENVALE_TRACE=1 does it write a line
// "lumenvale-trace <microseconds> <step>" to standard error; otherwise it costs the test of a flag. A step
// is a literal, so that nothing read or typed can ever reach the trace.
template <std::size_t N>
void trace(const char (&step)[N]) {
    if (detail::isTracing()) {
        detail::writeTrace(std::string_view(step, N - 1));
    }
}

}  // namespace lumenvale
