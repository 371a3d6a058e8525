/*
 * Checks how AppFeature handles a termination signal. terminationRequested ends any lock and
 * refuses new ones. It then undoes what the lock or the start-up set up, such as event blocking,
 * sleep prevention, dimmed brightness and the hide notification, and _terminationCleanupCompleted
 * marks the app ready to quit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "App/AppFeatureTestSupport.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;
using State = AppFeature::State;
using testing::AppFeatureFakes;
using testing::kHide;
using testing::kLockStart;
using testing::LogCapture;
using testing::makeAppTestStore;
using testing::PostedNotifications;
using Line = LogCapture::Line;

// What a signal leaves of a lock: nothing, and no new one may start.
void endedBySignal(State& s) {
    // The expected state is an ended lock plus isTerminating, which keeps later lock requests from
    // starting.
    testing::lockEnded(s);
    s.isTerminating = true;
}

// Fault mended: the session's SIGTERM at logout ended the process without the clean-up, or, while locked,
// went unheeded until the session killed it, with the display left dimmed.
TEST(AppFeatureTermination, ASignalWhileLockedEndsTheLockAndUndoesWhatItSetUpBeforeTheProcessMayGo) {
    LogCapture logs;
    auto app = makeAppTestStore({.fakes = [](AppFeatureFakes& f) { testing::setBlocking(f); },
                                 .state =
                                     [](State& s) {
                                         testing::setLocked(s, kLockStart);
                                         s.settings.sleepPreventionCondition =
                                             SleepPreventionCondition::whileScreenLocked;
                                         s.remainingTime = 300;
                                         s.settings.autoDimEnabled = true;
                                         s.isScreenDimmed = true;
                                         s.originalBrightness = 0.6f;
                                         s.idleSeconds = 90;
                                     }});
    // The fake screen starts fully dark, so restoring the saved 0.6 brightness shows up as a ramp.
    app.fakes.screen->brightness = 0.0f;
    PostedNotifications notifications(*app->notifications(), {kHide});

    app->send(AppFeature::terminationRequested{"SIGTERM"}, endedBySignal);
    EXPECT_EQ(
        logs.lines(),
        (std::vector<Line>{{FileLogLevel::security, "🔒 Lock ended by SIGTERM - Lumenvale is quitting"}}));
    // Neither this nor the tick has a closure: after the signal, they change no state.
    app->send(AppFeature::lockRequested{});  // the lock hotkey, pressed meanwhile
    app->send(AppFeature::timerTick{});
    // One second lets the brightness ramp run and the clean-up finish.
    app->advance(1s);
    app->receive<AppFeature::_terminationCleanupCompleted>([](State& s) { s.isReadyToQuit = true; });

    EXPECT_FALSE(app.fakes.eventTap->blocking);
    EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, 0);
    EXPECT_FALSE(app.fakes.screen->sleepPreventionActive);
    // Brightness climbs from 0 to the saved 0.6 in ten equal steps of 0.06.
    EXPECT_THAT(app.fakes.screen->brightnessWrites(),
                Pointwise(FloatNear(1e-6f), std::vector<float>{0.06f, 0.12f, 0.18f, 0.24f, 0.3f, 0.36f, 0.42f,
                                                               0.48f, 0.54f, 0.6f}));
    EXPECT_THAT(notifications.posted, ElementsAre(kHide));
    // Only the security line was logged, so the hotkey press and the tick wrote nothing.
    EXPECT_EQ(logs.lines().size(), 1u) << logs;

    // No closure and no receive follow, so the second signal changes no state and starts no second
    // clean-up.
    app->send(AppFeature::terminationRequested{"SIGINT"});  // a second signal changes nothing here
}

TEST(AppFeatureTermination, ASignalWhileUnlockedReleasesOnlyTheSleepPreventionTheStartUpMade) {
    const struct {
        const char* name;
        bool enabled;
        SleepPreventionCondition condition;
        bool appeared;
        bool released;
    } cases[] = {
        {"kept awake while the app runs", true, SleepPreventionCondition::whileAppRunning, true, true},
        {"before the start-up ran", true, SleepPreventionCondition::whileAppRunning, false, false},
        {"kept awake only while locked", true, SleepPreventionCondition::whileScreenLocked, true, false},
        {"never kept awake", false, SleepPreventionCondition::whileAppRunning, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        auto app = makeAppTestStore(
            {.fakes = [&](AppFeatureFakes& f) { f.screen->sleepPreventionActive = c.released; },
             .state =
                 [&](State& s) {
                     s.hasAppeared = c.appeared;
                     s.settings.sleepPreventionEnabled = c.enabled;
                     s.settings.sleepPreventionCondition = c.condition;
                 }});
        PostedNotifications notifications(*app->notifications(), {kHide});
        app->send(AppFeature::terminationRequested{"SIGHUP"}, [](State& s) { s.isTerminating = true; });
        // While unlocked there is no brightness ramp, so the clean-up completes without advancing
        // the clock.
        app->receive<AppFeature::_terminationCleanupCompleted>([](State& s) { s.isReadyToQuit = true; });
        EXPECT_EQ(app.fakes.screen->operations(),
                  c.released ? std::vector<FakeScreen::Operation>{FakeScreen::Operation::allowSleep}
                             : std::vector<FakeScreen::Operation>{});
        EXPECT_EQ(app.fakes.eventTap->stopBlockingCalls, 0);
        EXPECT_TRUE(notifications.posted.empty());
        // Unlocked, the signal logs one info line naming it, not the security line a lock
        // produces.
        EXPECT_EQ(logs.lines(), (std::vector<Line>{{FileLogLevel::info, "Lumenvale is quitting on SIGHUP"}}));
    }
}

}  // namespace
}  // namespace lumenvale
