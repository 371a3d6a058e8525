/*
 * Checks LockIndicatorModel's pure logic: how durations are formatted, which capsules show for
 * each mix of settings, and the timeline maths of elapsed and remaining seconds, tones and the
 * next whole-second tick. Models are built as {flag, optional start, optional end, showTimer,
 * showClock}.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "Features/Lock/LockIndicatorModel.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using Model = LockIndicatorModel;

// The start falls on a whole second, so the whole-second steps below land exactly.
const Model::TimePoint kStart = std::chrono::sys_days{std::chrono::year{2025} / 1 / 1} + 12h;

struct DurationCase {
    double seconds;
    const char* text;
};

TEST(LockIndicatorDuration, FormatsWholeSecondsAsMinutesOrHours) {
    // Under an hour the format is MM:SS, and from an hour H:MM:SS. Fractions are dropped (59.9
    // gives 00:59). Negative and NaN input both give 00:00.
    const DurationCase cases[] = {
        {0, "00:00"},        {59.9, "00:59"},   {60, "01:00"},
        {3599, "59:59"},     {3600, "1:00:00"}, {3661.5, "1:01:01"},
        {36000, "10:00:00"}, {-5, "00:00"},     {std::numeric_limits<double>::quiet_NaN(), "00:00"},
    };
    for (const DurationCase& c : cases) {
        EXPECT_EQ(LockIndicatorModel::formatDuration(c.seconds), c.text) << c.seconds;
    }
}

struct CapsuleCase {
    const char* name;
    bool showTimer;
    bool showClock;
    bool started;
    bool timed;
    Model::Middle middle;
    bool remaining;
};

TEST(LockIndicatorCapsules, ShowTheClockTheElapsedTimeOrTheIconAndTheRemainingTime) {
    // The rows give the rules. The clock capsule follows showClock. The middle shows elapsed time
    // only with the timer on and a start; otherwise it shows nothing when the clock is showing,
    // and the status icon when it is not. The remaining capsule needs both a start and an end.
    const CapsuleCase cases[] = {
        {"Everything", true, true, true, true, Model::Middle::elapsed, true},
        {"ClockWithoutTimer", false, true, true, false, Model::Middle::none, false},
        {"ClockWithoutTimerButTimed", false, true, true, true, Model::Middle::none, true},
        {"NeitherShowsTheIcon", false, false, true, false, Model::Middle::status, false},
        {"TimerWithoutStartAndClock", true, true, false, true, Model::Middle::none, false},
        {"TimerWithoutStartOrClock", true, false, false, true, Model::Middle::status, false},
    };
    for (const CapsuleCase& c : cases) {
        Model model{true, c.started ? std::optional(kStart) : std::nullopt,
                    c.timed ? std::optional(kStart + 60s) : std::nullopt, c.showTimer, c.showClock};
        EXPECT_EQ(model.showsClockCapsule(), c.showClock) << c.name;
        EXPECT_EQ(model.middleCapsule(), c.middle) << c.name;
        EXPECT_EQ(model.showsRemainingCapsule(), c.remaining) << c.name;
    }
}

TEST(LockIndicatorTimeline, CountsFromTheStartInWholeSecondsAndTowardsAFixedEnd) {
    // A one-minute lock: 60 s remaining at the start is orange, 59 s one second later is red, and
    // past the end remaining stays at 0.
    const Model model{true, kStart, kStart + 60s, true, true};
    EXPECT_EQ(model.remainingSeconds(kStart), 60);
    EXPECT_EQ(Model::toneFor(model.remainingSeconds(kStart)), Model::Tone::orange);
    // Remaining counts down by whole seconds from the start: at 1.5 s, 60-1 = 59.
    EXPECT_EQ(model.remainingSeconds(kStart + 1500ms), 59) << "the entry of second 1 holds until second 2";
    EXPECT_EQ(Model::toneFor(model.remainingSeconds(kStart + 1s)), Model::Tone::red);
    EXPECT_EQ(model.remainingSeconds(kStart + 90s), 0);
    EXPECT_EQ(model.elapsedSeconds(kStart + 75s + 900ms), 75);
    EXPECT_EQ(model.elapsedSeconds(kStart - 10s), 0) << "a clock set back before the start shows 00:00";
    // nextEntryAfter rounds up to the start's next whole second, or gives the start itself when
    // asked before it. nextWholeSecond always moves forward, so from an exact second it adds one.
    EXPECT_EQ(model.nextEntryAfter(kStart + 2300ms), kStart + 3s);
    EXPECT_EQ(model.nextEntryAfter(kStart - 10s), kStart);
    EXPECT_EQ(nextWholeSecond(kStart + 2300ms), kStart + 3s);
    EXPECT_EQ(nextWholeSecond(kStart), kStart + 1s);
}

}  // namespace
}  // namespace lumenvale
