#pragma once

#include <chrono>
#include <vector>

namespace lumenvale {

enum class RewakeDecision { rewake, lidBlocked, tripped, alreadyTripped };

// Stops re-waking the displays when something keeps forcing them dark: at most `threshold` re-wakes within
// `windowSeconds`; the next screen sleep inside the window trips it. Not thread-safe: the owner holds a lock.
struct RewakeBreaker {
    using Instant = std::chrono::steady_clock::time_point;

    int threshold = 3;
    double windowSeconds = 120.0;
    std::vector<Instant> sleepTimes;
    bool tripped = false;

    RewakeDecision recordScreenSleep(Instant now, bool lidBlocksWake);
    // Armed again, with no history.
    void rearm();
};

}  // namespace lumenvale
