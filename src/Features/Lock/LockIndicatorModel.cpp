/*
 * Computes the indicator's timeline from the lock's start: entries fall on the start plus whole
 * seconds, and both the elapsed and the remaining time are read at the newest entry, so the two
 * texts change together once a second.
 */
#include "Features/Lock/LockIndicatorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumenvale {

using std::chrono::duration_cast;
using std::chrono::seconds;

LockIndicatorModel::Middle LockIndicatorModel::middleCapsule() const {
    if (showTimer && isLocked && lockStartTime) {
        return Middle::elapsed;
    }
    return showClock ? Middle::none : Middle::status;
}

LockIndicatorModel::TimePoint LockIndicatorModel::entryAt(TimePoint now) const {
    const TimePoint start = lockStartTime.value_or(now);
    // At or before the start the entry is the start itself, so elapsed reads zero.
    if (now <= start) {
        return start;
    }
    // E.g. start at 10.4 s and now at 13.9 s: 3.5 s floors to 3, so the entry is 13.4 s.
    return start + std::chrono::floor<seconds>(now - start);
}

LockIndicatorModel::TimePoint LockIndicatorModel::nextEntryAfter(TimePoint now) const {
    const TimePoint start = lockStartTime.value_or(now);
    // Without a start, start equals now, so the next entry falls one second from now.
    if (now < start) {
        return start;
    }
    return entryAt(now) + seconds(1);
}

double LockIndicatorModel::elapsedSeconds(TimePoint now) const {
    if (!lockStartTime) {
        return 0;
    }
    const auto entry = entryAt(now);
    return std::chrono::duration<double>(entry - *lockStartTime).count();
}

double LockIndicatorModel::remainingSeconds(TimePoint now) const {
    if (!lockEndTime) {
        return 0;
    }
    return std::max(0.0, std::chrono::duration<double>(*lockEndTime - entryAt(now)).count());
}

std::string LockIndicatorModel::formatDuration(double seconds) {
    const long long total =
        std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    char text[32];
    if (total < 3600) {
        std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, (total % 3600) / 60, total % 60);
    }
    return text;
}

std::chrono::system_clock::time_point nextWholeSecond(std::chrono::system_clock::time_point now) {
    // E.g. 12:00:05.300 gives 12:00:06, and an exact 12:00:05 also gives 12:00:06.
    return std::chrono::floor<seconds>(now) + seconds(1);
}

}  // namespace lumenvale
