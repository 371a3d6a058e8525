/*
 * Backs the trace template: the environment flag is read once, and each traced step becomes one
 * line with a microsecond stamp, written straight to standard error.
 */
#include "Services/Trace.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumenvale::detail {

bool isTracing() {
    // The lambda runs once, on the first call, under the language's rule for function statics; a
    // later change to the variable is not seen. Only the exact value "1" enables tracing.
    static const bool enabled = [] {
        const char* value = std::getenv("LUMENVALE_TRACE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

void writeTrace(std::string_view step) {
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    char line[160];
    const int length = std::snprintf(line, sizeof line, "lumenvale-trace %lld %.*s\n",
                                     static_cast<long long>(now), static_cast<int>(step.size()), step.data());
    // snprintf returns the length the whole line would need, so the write is capped at the 159
    // bytes the buffer holds; a too-long step is cut and loses its newline.
    if (length > 0) {
        // One write per line, unbuffered: lines of several threads never interleave and none is lost at exit.
        [[maybe_unused]] const auto written =
            ::write(STDERR_FILENO, line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
    }
}

}  // namespace lumenvale::detail
