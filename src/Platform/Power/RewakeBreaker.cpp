/*
 * Counts screen sleeps in a sliding time window and decides whether to re-wake the displays; once
 * tripped it refuses every sleep until rearm clears the history.
 */
#include "Platform/Power/RewakeBreaker.h"

#include <algorithm>

namespace lumenvale {

RewakeDecision RewakeBreaker::recordScreenSleep(Instant now, bool lidBlocksWake) {
    if (lidBlocksWake) {
        return RewakeDecision::lidBlocked;
    }
    if (tripped) {
        return RewakeDecision::alreadyTripped;
    }
    const auto window = std::chrono::duration<double>(windowSeconds);
    // Drops sleeps at least windowSeconds old before counting. With threshold 3, three sleeps
    // inside 120 s re-wake, and a fourth trips.
    std::erase_if(sleepTimes, [&](Instant t) { return now - t >= window; });
    if (static_cast<int>(sleepTimes.size()) >= threshold) {
        tripped = true;
        return RewakeDecision::tripped;
    }
    sleepTimes.push_back(now);
    return RewakeDecision::rewake;
}

void RewakeBreaker::rearm() {
    sleepTimes.clear();
    tripped = false;
}

}  // namespace lumenvale
