/*
 * Tests decideTapEvent, which takes the shared EventTapFields, one tapped input event, the screen
 * count and app-active state, and a time, and returns a verdict: pass the event or swallow it,
 * plus flags to request an unlock, report a completed emergency hotkey or start a check of the
 * system lock UI. The fields carry state across calls, such as the last unlock request time, the
 * emergency press counter and the system lock flag, so the timing tests reuse one fields object
 * while stepping the clock. The row table pins pass-or-swallow outcomes for single events from
 * fresh fields.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Clients/EventTapDecision.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using Flags = std::uint64_t;

constexpr Flags kControl = TapEventFlags::control;
constexpr Flags kOption = TapEventFlags::option;
constexpr Flags kCommand = TapEventFlags::command;
constexpr Flags kShift = TapEventFlags::shift;

// A fixed start time; every event time in these tests is an offset from it.
const Instant kStart = Instant{} + 100s;

// Builds a non-repeat key event; pointer events carry code 0 and no modifier flags.
TapEvent key(TapEventType type, std::int64_t code, Flags flags = 0) {
    return TapEvent{type, code, flags, false};
}
TapEvent pointer(TapEventType type) {
    return TapEvent{type, 0, 0, false};
}

struct Row {
    const char* name;
    bool overlayVisible;
    int overlayScreens;
    int screens;
    bool appActive;
    bool systemLock;
    TapEvent event;
    bool pass;
    bool unlockRequest;
};

// gtest calls this to print a parameter, so failures show the row's name instead of raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The rows show: the rows with the system lock UI up all pass without a request; with the overlay
// on all screens, left and right presses, releases, drags and scrolls pass even with the app
// inactive, while moves, middle buttons, tablet and systemDefined events are swallowed; with no
// overlay or on one of two screens, a left press is swallowed and requests an unlock; keys pass
// with the overlay up and the app active unless Control or Command is held, and a lone Shift
// passes where a lone Control does not.
class EventTapDecisionRows : public ::testing::TestWithParam<Row> {};

TEST_P(EventTapDecisionRows, PassesOrSwallows) {
    const Row& row = GetParam();
    EventTapFields fields;
    fields.isOverlayVisible = row.overlayVisible;
    fields.overlayScreenCount = row.overlayScreens;
    fields.isSystemLockUIActive = row.systemLock;
    testing::LogCapture logs;

    // Each row starts from freshly built fields, with the row's screen count and app-active flag
    // for this call.
    const TapVerdict verdict = decideTapEvent(fields, row.event, {row.screens, row.appActive}, kStart);

    EXPECT_EQ(verdict.pass, row.pass);
    EXPECT_EQ(verdict.unlockRequest, row.unlockRequest);
    EXPECT_FALSE(verdict.emergencyCompleted);
    // The fields record a request time exactly when the verdict carries a request.
    EXPECT_EQ(fields.lastUnlockRequestTime.has_value(), row.unlockRequest);
}

using T = TapEventType;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, EventTapDecisionRows, ::testing::Values(
    // name                       visible screens/of  active sysLock  event                               pass   request
    Row{"ClickWithoutOverlay",      false, 0, 2, true,  false, pointer(T::leftMouseDown),            false, true},
    Row{"RightClickWithoutOverlay", false, 0, 2, true,  false, pointer(T::rightMouseDown),           false, false},
    Row{"LeftDownOnAllScreens",     true,  2, 2, false, false, pointer(T::leftMouseDown),            true,  false},
    Row{"LeftUpOnAllScreens",       true,  2, 2, false, false, pointer(T::leftMouseUp),              true,  false},
    Row{"RightDownOnAllScreens",    true,  2, 2, false, false, pointer(T::rightMouseDown),           true,  false},
    Row{"RightUpOnAllScreens",      true,  2, 2, false, false, pointer(T::rightMouseUp),             true,  false},
    Row{"LeftDragOnAllScreens",     true,  2, 2, false, false, pointer(T::leftMouseDragged),         true,  false},
    Row{"RightDragOnAllScreens",    true,  2, 2, false, false, pointer(T::rightMouseDragged),        true,  false},
    Row{"ScrollOnAllScreens",       true,  2, 2, false, false, pointer(T::scrollWheel),              true,  false},
    Row{"MoveOnAllScreens",         true,  2, 2, true,  false, pointer(T::mouseMoved),               false, false},
    Row{"MiddleClickOnAllScreens",  true,  2, 2, true,  false, pointer(T::otherMouseDown),           false, false},
    Row{"OtherDragOnAllScreens",    true,  2, 2, true,  false, pointer(T::otherMouseDragged),        false, false},
    Row{"TabletOnAllScreens",       true,  2, 2, true,  false, pointer(T::tabletPointer),            false, false},
    Row{"MediaKeyWithOverlay",      true,  2, 2, true,  false, key(T::systemDefined, 74),            false, false},
    Row{"LeftDownOneOfTwoScreens",  true,  1, 2, true,  false, pointer(T::leftMouseDown),            false, true},
    Row{"ScrollOneOfTwoScreens",    true,  1, 2, true,  false, pointer(T::scrollWheel),              false, false},
    Row{"DigitAppActive",           true,  2, 2, true,  false, key(T::keyDown, 18),                  true,  false},
    Row{"DigitUpAppActive",         true,  2, 2, true,  false, key(T::keyUp, 18),                    true,  false},
    Row{"ShiftLetterAppActive",     true,  2, 2, true,  false, key(T::keyDown, 0, kShift),           true,  false},
    Row{"OptionLetterAppActive",    true,  2, 2, true,  false, key(T::keyDown, 0, kOption),          true,  false},
    Row{"ShiftAloneAppActive",      true,  2, 2, true,  false, key(T::flagsChanged, 56, kShift),     true,  false},
    Row{"ControlAloneAppActive",    true,  2, 2, true,  false, key(T::flagsChanged, 59, kControl),   false, false},
    Row{"CommandQAppActive",        true,  2, 2, true,  false, key(T::keyDown, 12, kCommand),        false, false},
    Row{"ControlCAppActive",        true,  2, 2, true,  false, key(T::keyDown, 8, kControl),         false, false},
    Row{"KeysOnOneOfTwoScreens",    true,  1, 2, true,  false, key(T::keyDown, 18),                  true,  false},
    Row{"DigitAppInactive",         true,  2, 2, false, false, key(T::keyDown, 18),                  false, false},
    Row{"DigitWithoutOverlay",      false, 0, 2, true,  false, key(T::keyDown, 18),                  false, false},
    Row{"SystemLockMove",           false, 0, 2, false, true,  pointer(T::mouseMoved),               true,  false},
    Row{"SystemLockClick",          true,  1, 2, false, true,  pointer(T::leftMouseDown),            true,  false},
    Row{"SystemLockCommandKey",     true,  2, 2, false, true,  key(T::keyDown, 12, kCommand),        true,  false}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
// clang-format on

TEST(EventTapDecision, YieldsAtMostOneUnlockRequestPerHalfSecond) {
    // Untouched fields on two screens: every click here is swallowed, and only the time since the
    // last request decides.
    EventTapFields fields;
    const TapEvent click = pointer(T::leftMouseDown);
    struct Step {
        Duration at;
        bool request;
    };
    // A request needs strictly more than 500 ms since the last one, and refused clicks do not move
    // that time: 0 asks, 300 and 500 are too soon, 600 asks, 1100 is exactly 500 after it and
    // refused, 1101 asks.
    const Step steps[] = {{0ms, true},   {300ms, false},  {500ms, false},
                          {600ms, true}, {1100ms, false}, {1101ms, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(step.at).count());
        const TapVerdict verdict = decideTapEvent(fields, click, {2, true}, kStart + step.at);
        EXPECT_FALSE(verdict.pass);
        EXPECT_EQ(verdict.unlockRequest, step.request);
    }
}

TEST(EventTapDecision, TheCompletingEmergencyPressPassesAndTheOthersAreSwallowed) {
    EventTapFields fields;
    fields.isOverlayVisible = true;
    fields.overlayScreenCount = 2;
    testing::LogCapture logs;
    // Control, Option and Command with key code 32, the combination the emergency counter counts
    // by default.
    const TapEvent press = key(T::keyDown, 32, kControl | kOption | kCommand);

    std::vector<TapVerdict> verdicts;
    for (int i = 0; i < 3; ++i) {
        // Presses at 0, 500 and 1000 ms, so the third one completes the hotkey.
        verdicts.push_back(decideTapEvent(fields, press, {2, true}, kStart + i * 500ms));
    }
    EXPECT_FALSE(verdicts[0].pass);
    EXPECT_FALSE(verdicts[1].pass);
    EXPECT_TRUE(verdicts[2].pass);
    EXPECT_TRUE(verdicts[2].emergencyCompleted);
    EXPECT_FALSE(verdicts[0].emergencyCompleted || verdicts[1].emergencyCompleted);
}

TEST(EventTapDecision, PressesWhileTheSystemLockIsUpAreNotCountedButEarlierOnesSurvive) {
    EventTapFields fields;
    testing::LogCapture logs;
    const TapEvent press = key(T::keyDown, 32, kControl | kOption | kCommand);
    // Counted with the system lock UI down, so one press is stored.
    decideTapEvent(fields, press, {1, false}, kStart);
    fields.isSystemLockUIActive = true;
    // While the system lock UI is up, the press passes and the counter does not grow.
    EXPECT_TRUE(decideTapEvent(fields, press, {1, false}, kStart + 100ms).pass);
    EXPECT_EQ(fields.emergency.presses().size(), 1u);
    fields.isSystemLockUIActive = false;
    // Once the lock is down again, counting resumes on top of the earlier press.
    decideTapEvent(fields, press, {1, false}, kStart + 200ms);
    EXPECT_EQ(fields.emergency.presses().size(), 2u);
}

TEST(EventTapDecision, StartsAtMostOneSystemLockCheckPerSecond) {
    EventTapFields fields;
    int checks = 0;
    // mouseMoved every 10 ms from 0 to 2000 ms inclusive (201 events), on one screen with the app
    // inactive.
    for (int i = 0; i <= 200; ++i) {
        checks +=
            decideTapEvent(fields, pointer(T::mouseMoved), {1, false}, kStart + i * 10ms).checkSystemLockUI;
    }
    // At 0 s, then at the first event strictly more than 1 s after it (1.01 s), then after 2.02 s.
    EXPECT_EQ(checks, 2);
    // The loop stops at 2.00 s, before the next check is due; 2.03 s is more than 1 s past the
    // 1.01 s check.
    EXPECT_TRUE(
        decideTapEvent(fields, pointer(T::mouseMoved), {1, false}, kStart + 2030ms).checkSystemLockUI);
}

}  // namespace
}  // namespace lumenvale
