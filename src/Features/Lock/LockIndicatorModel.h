#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace lumenvale {

// What the lock indicator shows at a given moment, without drawing it: which capsules are there and their
// texts. Its times advance by the wall clock in whole seconds counted from the lock's start.
struct LockIndicatorModel {
    using TimePoint = std::chrono::system_clock::time_point;

    enum class Middle { none, elapsed, status };
    enum class Tone { orange, red };

    bool isLocked = false;
    std::optional<TimePoint> lockStartTime;
    std::optional<TimePoint> lockEndTime;
    bool showTimer = true;
    bool showClock = true;

    bool showsClockCapsule() const { return showClock; }
    // The elapsed time while a timed lock runs; else the lock icon alone, but only without the clock.
    Middle middleCapsule() const;
    // Whether the remaining-time capsule is laid out; it is empty once nothing remains.
    bool showsRemainingCapsule() const { return lockEndTime && isLocked && lockStartTime; }

    // The newest timeline entry at `now`: the start plus the whole seconds since it (the start itself
    // when the clock stands before it).
    TimePoint entryAt(TimePoint now) const;
    // When the entry after the one at `now` falls due.
    TimePoint nextEntryAfter(TimePoint now) const;
    double elapsedSeconds(TimePoint now) const;
    // Never below zero.
    double remainingSeconds(TimePoint now) const;
    static Tone toneFor(double remainingSeconds) { return remainingSeconds < 60 ? Tone::red : Tone::orange; }
    // "MM:SS" below an hour, "H:MM:SS" from an hour on; whole seconds, negative values as zero.
    static std::string formatDuration(double seconds);
};

// The next whole second of the wall clock after `now`.
std::chrono::system_clock::time_point nextWholeSecond(std::chrono::system_clock::time_point now);

}  // namespace lumenvale
