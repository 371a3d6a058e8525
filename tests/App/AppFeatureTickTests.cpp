/*
 * Tests of the root feature's once-a-second timer tick: the countdown of a timed lock, dimming the
 * display after idle time, and the event-tap health check asked for on every fifth tick. Each test
 * builds a locked store through lockedStore, sends timerTick with the state change it expects,
 * then receives the actions the reducer feeds back. It advances the store's clock to run the
 * brightness fades and reads the fake screen's writes. A send or receive given no expectation
 * asserts that the state did not change. plainTick repeats the reducer's counter arithmetic so
 * that long runs of ticks fit in a loop.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "App/AppFeatureTestSupport.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using ::testing::FloatNear;
using ::testing::Pointwise;
using State = AppFeature::State;
using testing::AppFeatureFakes;
using testing::AppTestStore;
using testing::kLockStart;
using testing::lockInterruptedAlert;
using testing::LogCapture;
using testing::makeAppTestStore;
using Line = LogCapture::Line;

// The fakes report input blocked, the tap enabled and sleep prevention active, and the state is
// locked by lock 1 at kLockStart. `adjust` runs after setLocked, so it can override any field that
// setLocked sets.
AppTestStore lockedStore(std::function<void(State&)> adjust) {
    return makeAppTestStore({.fakes = testing::setBlocking, .state = [adjust](State& s) {
                                 testing::setLocked(s, kLockStart);
                                 adjust(s);
                             }});
}

// One tick of a lock that is neither counting down nor dimming; every fifth one asks for the health check,
// which finds the sound lock of the fakes and says nothing.
void plainTick(AppTestStore& app, std::function<void(State&)> change = {}) {
    // Computed from the state before the send. With the counter at 4, 4 + 1 = 5 is due: the
    // counter is expected back at 0 and one eventTapHealthCheck is received. With the counter at 2
    // it is expected at 3 and no check follows.
    const bool due = app->state().eventTapCheckCounter + 1 >= 5;
    app->send(AppFeature::timerTick{}, [&](State& s) {
        s.eventTapCheckCounter = due ? 0 : s.eventTapCheckCounter + 1;
        // The countdown drops by one only while one exists. The tick that reaches zero also starts
        // an unlock, which this helper does not model, so tests write that tick out by hand.
        if (s.remainingTime) {
            *s.remainingTime -= 1;
        }
        // Lets a test add fields the tick changes besides these, such as idleSeconds.
        if (change) {
            change(s);
        }
    });
    // Received after the tick's own expectation. The sound lock of the fakes makes the check send
    // nothing further.
    if (due) {
        app->receive<AppFeature::eventTapHealthCheck>();
    }
}

std::vector<float> fadeFrom(float base) {
    std::vector<float> steps;
    for (int k = 1; k <= 10; ++k) {
        steps.push_back(base * (1.0f - static_cast<float>(k) / 10.0f));
    }
    return steps;
}

// With no lock, a tick touches neither the countdown nor the counter nor the screen, even with a
// zero-minute dim delay. Six ticks from a counter of 4 would pass a health-check point if one were
// counted.
TEST(AppFeatureTick, TicksWhileUnlockedChangeNothing) {
    auto app = makeAppTestStore({.state = [](State& s) {
        s.remainingTime = 10;
        s.settings.autoDimEnabled = true;
        s.settings.autoDimMinutes = 0;
        s.eventTapCheckCounter = 4;
    }});
    for (int i = 0; i < 6; ++i) {
        app->send(AppFeature::timerTick{});
    }
    EXPECT_TRUE(app.fakes.screen->calls.empty());
}

// Fifty-nine plain ticks take 60 seconds down to 1. The counter runs 1, 2, 3, 4, 0…, so it stands
// at 59 mod 5 = 4, after checks on ticks 5 through 55.
TEST(AppFeatureTick, AOneMinuteLockEndsOnTheSixtiethTickWithoutAHealthCheck) {
    auto app = lockedStore([](State& s) { s.remainingTime = 60; });
    for (int tick = 1; tick < 60; ++tick) {
        plainTick(app);
    }
    EXPECT_EQ(app->state().remainingTime, 1.0);
    EXPECT_EQ(app->state().eventTapCheckCounter, 4);

    // On the sixtieth tick the counter reaches 5 and resets to 0, but no eventTapHealthCheck is
    // received. Reaching zero sets isUnlocking instead.
    app->send(AppFeature::timerTick{}, [](State& s) {
        s.eventTapCheckCounter = 0;
        s.remainingTime = 0;
        s.isUnlocking = true;
    });
    // Tagged 1, the lockID that setLocked gives. The completion clears the lock's fields and stops
    // the fake's blocking.
    app->receive(AppFeature::_unlockCompleted{{}, 1}, [](State& s) {
        s.isLocked = false;
        s.isUnlocking = false;
        s.lockStartTime = std::nullopt;
        s.remainingTime = std::nullopt;
        s.cachedPINHash = std::nullopt;
        s.attemptLimiter = nullptr;
    });
    EXPECT_FALSE(app.fakes.eventTap->blocking);
}

// The sheet stays while the unlock sequence runs, and goes with the lock.
TEST(AppFeatureTick, TheCountdownLeavesAPresentedSheetInPlaceUntilTheLockHasEnded) {
    // Same digest and PIN length as setLocked's cached ones.
    const auto child = UnlockFeature::make(UnlockMethod::pin, 4, std::string(64, 'a'), std::nullopt);
    auto app = lockedStore([&](State& s) {
        s.remainingTime = 1;
        s.unlock = child;
    });
    // Holding the gate keeps the unlock sequence waiting at allowSleep, so the state between the
    // tick and the completion can be checked.
    app.fakes.screen->allowSleepGate.hold();
    app->send(AppFeature::timerTick{}, [](State& s) {
        s.eventTapCheckCounter = 1;
        s.remainingTime = 0;
        s.isUnlocking = true;
    });
    EXPECT_TRUE(app->state().unlock.hasValue());
    // Releasing the gate lets the sequence finish. Only its completion drops the sheet.
    app.fakes.screen->allowSleepGate.release();
    app->receive<AppFeature::_unlockCompleted>([](State& s) {
        s.isLocked = false;
        s.isUnlocking = false;
        s.lockStartTime = std::nullopt;
        s.remainingTime = std::nullopt;
        s.cachedPINHash = std::nullopt;
        s.attemptLimiter = nullptr;
        s.unlock = std::nullopt;
    });
}

// A one-minute delay means dimming starts when idleSeconds reaches 60. Each of the first 59 ticks
// only counts one more idle second.
TEST(AppFeatureTick, TheDisplayDimsTheConfiguredMinutesAfterTheLockWhileTheCountdownRuns) {
    auto app = lockedStore([](State& s) {
        s.remainingTime = 600;
        s.settings.autoDimEnabled = true;
        s.settings.autoDimMinutes = 1;
    });
    app.fakes.screen->brightness = 0.8f;
    for (int tick = 1; tick < 60; ++tick) {
        plainTick(app, [](State& s) { ++s.idleSeconds; });
    }
    EXPECT_TRUE(app.fakes.screen->calls.empty());

    plainTick(app, [](State& s) { s.idleSeconds = 60; });  // the 60th tick, also a health check
    // The fade starts from the 0.8 the fake screen reports, tagged with lock 1.
    app->receive(AppFeature::_screenDimmingStarted{0.8f, 1}, [](State& s) { s.fadeStartBrightness = 0.8f; });
    // The fade writes ten steps 100 ms apart, at 0 through 900 ms, and ends at 1000 ms. So 999 ms
    // already shows all ten writes but no screenDimmed yet.
    app->advance(999ms);
    EXPECT_EQ(app.fakes.screen->brightnessWrites().size(), 10u);
    app->advance(1ms);
    // Records 0.8 as the brightness to bring back when the lock ends.
    app->receive(AppFeature::screenDimmed{0.8f, 1}, [](State& s) {
        s.isScreenDimmed = true;
        s.originalBrightness = 0.8f;
    });
    EXPECT_THAT(app.fakes.screen->brightnessWrites(), Pointwise(FloatNear(1e-6f), fadeFrom(0.8f)));

    // plainTick without a change asserts that idleSeconds stays at 60 once the display is dimmed.
    plainTick(app);  // dimmed: nothing more is counted
    EXPECT_EQ(app->state().idleSeconds, 60);
}

// Fault mended: minutes × 60 overflowed for a huge setting, and the display dimmed on the first tick.
TEST(AppFeatureTick, AHugeDimDelayNeverDims) {
    // 153722867280912931 is the smallest minute count whose seconds exceed the int64 maximum:
    // 153722867280912930 × 60 = 9223372036854775800 still fits, one minute more does not. The test
    // expects no dimming within three ticks for it and for the maximum itself.
    for (const std::int64_t minutes :
         {std::int64_t{153722867280912931}, std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(minutes);
        auto app = lockedStore([&](State& s) {
            s.settings.autoDimEnabled = true;
            s.settings.autoDimMinutes = minutes;
        });
        for (int tick = 1; tick <= 3; ++tick) {
            plainTick(app, [&](State& s) { s.idleSeconds = tick; });
        }
        EXPECT_TRUE(app.fakes.screen->brightnessWrites().empty());
    }
}

// The failed brightness read makes the fade start from 0.5, so the writes run 0.45, 0.4, … 0.
TEST(AppFeatureTick, AnUnreadableBrightnessFadesFromHalf) {
    auto app = lockedStore([](State& s) {
        s.settings.autoDimEnabled = true;
        s.settings.autoDimMinutes = 0;
    });
    app.fakes.screen->getBrightnessFailure.once();
    // With a zero-minute delay the first idle second already starts the fade.
    app->send(AppFeature::timerTick{}, [](State& s) {
        s.eventTapCheckCounter = 1;
        s.idleSeconds = 1;
    });
    app->receive(AppFeature::_screenDimmingStarted{0.5f, 1}, [](State& s) { s.fadeStartBrightness = 0.5f; });
    app->advance(1s);
    app->receive(AppFeature::screenDimmed{0.5f, 1}, [](State& s) {
        s.isScreenDimmed = true;
        s.originalBrightness = 0.5f;
    });
    EXPECT_THAT(app.fakes.screen->brightnessWrites(), Pointwise(FloatNear(1e-6f), fadeFrom(0.5f)));
}

// A second tick starts a fade while the first is only halfway down. The expectations show that the
// second start leaves fadeStartBrightness at 0.8, the first fade's end records 0.8, and the second
// fade's end changes nothing.
TEST(AppFeatureTick, ASecondFadeKeepsTheBrightnessRecordedByTheFirst) {
    auto app = lockedStore([](State& s) {
        s.settings.autoDimEnabled = true;
        s.settings.autoDimMinutes = 0;
    });
    app.fakes.screen->brightness = 0.8f;
    app->send(AppFeature::timerTick{}, [](State& s) {
        s.eventTapCheckCounter = 1;
        s.idleSeconds = 1;
    });
    app->receive(AppFeature::_screenDimmingStarted{0.8f, 1}, [](State& s) { s.fadeStartBrightness = 0.8f; });
    app->advance(500ms);
    app->send(AppFeature::timerTick{}, [](State& s) {
        s.eventTapCheckCounter = 2;
        s.idleSeconds = 2;
    });
    // No expectation: fadeStartBrightness stays at the first start's 0.8.
    app->receive<AppFeature::_screenDimmingStarted>();  // starts from the lowered brightness; the first start
                                                        // stays
    app->advance(500ms);
    app->receive(AppFeature::screenDimmed{0.8f, 1}, [](State& s) {
        s.isScreenDimmed = true;
        s.originalBrightness = 0.8f;
    });
    app->advance(500ms);
    // The second fade ends at 0 and leaves the state as the first fade's end set it.
    app->receive<AppFeature::screenDimmed>();
    EXPECT_FLOAT_EQ(app.fakes.screen->brightness, 0.0f);
}

// With dimming off, idleSeconds stays at 7 through both ticks.
TEST(AppFeatureTick, WithAutoDimOffNothingIsCounted) {
    auto app = lockedStore([](State& s) {
        s.settings.autoDimEnabled = false;
        s.settings.autoDimMinutes = 0;
        s.idleSeconds = 7;
    });
    plainTick(app);
    plainTick(app);
    EXPECT_TRUE(app.fakes.screen->calls.empty());
}

// The counter follows tick mod 5, and only ticks 5 and 10 bring a health check.
TEST(AppFeatureTick, EveryFifthTickOfALockChecksTheEventTap) {
    auto app = lockedStore([](State&) {});
    for (int tick = 1; tick <= 10; ++tick) {
        const bool due = tick % 5 == 0;
        app->send(AppFeature::timerTick{}, [&](State& s) { s.eventTapCheckCounter = due ? 0 : tick % 5; });
        if (due) {
            app->receive<AppFeature::eventTapHealthCheck>();
        }
    }
}

// Each case sets the fake's blocking, permission and tap state before a due tick. A tap disabled
// by the system only logs a recovery warning and keeps the lock. Not blocking, or a denied
// permission, ends the lock.
TEST(AppFeatureTick, TheHealthCheckEndsALockThatNoLongerBlocksOrIsAllowed) {
    using Status = EventTapClient::PermissionStatus;
    const struct {
        const char* name;
        bool blocking;
        Status permission;
        bool tapEnabled;
        std::vector<Line> lines;
        bool endsLock;
    } cases[] = {
        {"sound", true, Status::authorized, true, {}, false},
        {"tap disabled by the system",
         true,
         Status::authorized,
         false,
         {{FileLogLevel::warning, "⚠️ Event tap disabled by OS - attempting recovery via recreate"}},
         false},
        {"not blocking",
         false,
         Status::authorized,
         false,
         {{FileLogLevel::error, "🚨 Event tap health check FAILED: blocking=false, permission=true"}},
         true},
        {"permission denied",
         true,
         Status::denied,
         true,
         {{FileLogLevel::error, "🚨 Event tap health check FAILED: blocking=true, permission=false"}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        // Starts at 4, so the first tick is due.
        auto app = lockedStore([](State& s) { s.eventTapCheckCounter = 4; });
        app.fakes.eventTap->blocking = c.blocking;
        app.fakes.eventTap->permission = c.permission;
        app.fakes.eventTap->tapEnabled = c.tapEnabled;

        app->send(AppFeature::timerTick{}, [](State& s) { s.eventTapCheckCounter = 0; });
        app->receive<AppFeature::eventTapHealthCheck>();
        if (c.endsLock) {
            // The alert offers the session-settings button only when the permission is not
            // authorized. Cleanup completes for lock 1 and is followed by a permission check.
            app->receive<AppFeature::eventTapBecameInactive>([&](State& s) {
                s.isLocked = false;
                s.lockStartTime = std::nullopt;
                s.cachedPINHash = std::nullopt;
                s.attemptLimiter = nullptr;
                s.alert = lockInterruptedAlert(c.permission != Status::authorized);
                s.isCleaningUp = true;
            });
            app->receive(AppFeature::_lockCleanupCompleted{1}, [](State& s) { s.isCleaningUp = false; });
            app->receive<AppFeature::checkPermission>();
            // What the permission check does next is its own business.
            app->skipReceivedActions();
            app->skipInFlightEffects();
            // The first captured line is the case's failure line and the second is the auto-unlock
            // line.
            ASSERT_GE(logs.lines().size(), 2u);
            EXPECT_EQ(logs.lines()[0], c.lines[0]);
            EXPECT_EQ(logs.lines()[1].message,
                      "🚨 Event tap inactive while locked - auto-unlocking to prevent user lockout");
        } else {
            EXPECT_EQ(logs.lines(), c.lines);
            EXPECT_TRUE(app->state().isLocked);
        }
    }
}

}  // namespace
}  // namespace lumenvale
