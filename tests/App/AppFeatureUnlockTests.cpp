/*
 * Tests of the ways a lock ends: unlockSucceeded, a successful attempt in the presented unlock
 * child, the emergency hotkey, and an inactive event tap. They also cover the single retry and
 * then the forced end when the unlock sequence fails, and the lock-ID tags that make late results
 * of another lock or of no running sequence do nothing. Gates on the fake screen's allowSleep hold
 * an unlock sequence open so that actions can be sent while it runs. The fake's brightness writes
 * show the restore fade, PostedNotifications shows when the overlays are hidden, and LogCapture
 * shows what the reducer logged. The expectations pin which state changes happen at once and which
 * wait for _unlockCompleted or _lockCleanupCompleted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/AppFeatureTestSupport.h"
#include "Services/AppNotifications.h"
#include "Services/Digest.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;
using State = AppFeature::State;
using testing::AppFeatureFakes;
using testing::AppTestStore;
using testing::kHide;
using testing::kLockStart;
using testing::LogCapture;
using testing::makeAppTestStore;
using testing::PostedNotifications;
using Line = LogCapture::Line;

// Locked by lock 1, input blocked and sleep prevented while locked; `adjust` changes the state further.
AppTestStore lockedStore(std::function<void(State&)> adjust = {},
                         std::function<void(AppFeatureFakes&)> fakes = {}) {
    // Unlike the tick tests' helper, this one takes optional extra fakes, applied after
    // setBlocking, and sets sleep prevention to last only while the screen is locked.
    return makeAppTestStore({.fakes =
                                 [fakes](AppFeatureFakes& f) {
                                     testing::setBlocking(f);
                                     if (fakes) {
                                         fakes(f);
                                     }
                                 },
                             .state =
                                 [adjust](State& s) {
                                     testing::setLocked(s, kLockStart);
                                     // With this setting the unlock must release sleep prevention,
                                     // which the tests observe as the screen's allowSleep
                                     // operation.
                                     s.settings.sleepPreventionCondition =
                                         SleepPreventionCondition::whileScreenLocked;
                                     // Runs after setLocked and the sleep setting, so a test can
                                     // override either.
                                     if (adjust) {
                                         adjust(s);
                                     }
                                 }});
}

// What a successful unlock leaves: no child, and the tick counter as it was.
void unlocked(State& s) {
    // Completion clears isUnlocking and the recovery flag as well as the lock's fields.
    // eventTapCheckCounter is left as it was.
    testing::lockEnded(s);
    s.isUnlocking = false;
    s.unlockRecoveryAttempted = false;
}

UnlockFeature::State presentedChild() {
    // Same digest and PIN length that setLocked caches, as the lock would have presented the
    // child.
    return UnlockFeature::make(UnlockMethod::pin, 4, std::string(64, 'a'), std::nullopt);
}

AppFeature::unlock childAttempt(bool success) {
    // Wraps the child's unlockAttempted in the presented case, the way the root receives it from a
    // shown sheet.
    return {PresentationAction<UnlockFeature::Action>::presented(UnlockFeature::unlockAttempted{success})};
}

// Sent without an expectation, so no state changes. The warning is the only effect.
TEST(AppFeatureUnlock, ASuccessWhileUnlockedIsOnlyLogged) {
    LogCapture logs;
    auto app = makeAppTestStore();
    app->send(AppFeature::unlockSucceeded{});
    EXPECT_EQ(logs.lines(),
              (std::vector<Line>{{FileLogLevel::warning, "unlockSucceeded called but not locked"}}));
}

// Starts from a lock with a sheet, a countdown, idle time, a password digest and a six-digit PIN
// length. unlocked clears all of these and puts the PIN length back to 4, while the counter of 3
// stays.
TEST(AppFeatureUnlock, AnUnlockStopsBlockingReleasesSleepThenEndsTheLock) {
    LogCapture logs;
    auto app = lockedStore([](State& s) {
        s.unlock = presentedChild();
        s.remainingTime = 120;
        s.idleSeconds = 30;
        s.eventTapCheckCounter = 3;
        s.cachedPasswordHash = std::string(64, 'b');
        s.cachedPINLength = 6;
    });
    PostedNotifications notifications(*app->notifications(), {kHide});
    // The sheet goes at once. The rest of the lock's state waits for the completion.
    app->send(AppFeature::unlockSucceeded{}, [](State& s) {
        s.unlock = std::nullopt;
        s.isUnlocking = true;
    });
    app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);
    EXPECT_FALSE(app.fakes.eventTap->blocking);
    // Not dimmed, so the only screen call is allowSleep, and no brightness is written.
    EXPECT_EQ(app.fakes.screen->operations(),
              std::vector<FakeScreen::Operation>{FakeScreen::Operation::allowSleep});
    EXPECT_FALSE(app.fakes.screen->sleepPreventionActive);
    EXPECT_THAT(notifications.posted, ElementsAre(kHide));
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

// With sleep prevention bound to the app, the unlock makes no screen call and prevention stays
// active.
TEST(AppFeatureUnlock, SleepPreventionBoundToTheAppOutlivesTheUnlock) {
    auto app = lockedStore(
        [](State& s) { s.settings.sleepPreventionCondition = SleepPreventionCondition::whileAppRunning; });
    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);
    EXPECT_TRUE(app.fakes.screen->calls.empty());
    EXPECT_TRUE(app.fakes.screen->sleepPreventionActive);
}

TEST(AppFeatureUnlock, ASecondSuccessWhileUnlockingIsLoggedAndIgnored) {
    LogCapture logs;
    auto app = lockedStore();
    // Holding the gate keeps the first unlock running, so the second unlockSucceeded finds
    // isUnlocking set.
    app.fakes.screen->allowSleepGate.hold();
    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    app->send(AppFeature::unlockSucceeded{});
    app.fakes.screen->allowSleepGate.release();
    app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);
    // One stopBlocking call shows that the second success started no second sequence.
    EXPECT_EQ(app.fakes.eventTap->stopBlockingCalls, 1);
    EXPECT_EQ(logs.lines(),
              (std::vector<Line>{{FileLogLevel::warning, "unlockSucceeded called while already unlocking"}}));
}

// The restore fade writes 0.8 × k/10 for k = 1…10: the first write comes at the send, then one
// each 100 ms until 900 ms. The lock ends 100 ms after the tenth write, so at 999 ms it still
// holds.
TEST(AppFeatureUnlock, ADimmedDisplayComesBackInTenStepsBeforeTheLockEnds) {
    auto app = lockedStore([](State& s) {
        s.isScreenDimmed = true;
        s.originalBrightness = 0.8f;
    });
    app.fakes.screen->brightness = 0.0f;
    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    EXPECT_EQ(app.fakes.screen->brightnessWrites().size(), 1u);
    for (std::size_t step = 2; step <= 10; ++step) {
        app->advance(100ms);
        EXPECT_EQ(app.fakes.screen->brightnessWrites().size(), step);
    }
    app->advance(99ms);
    EXPECT_TRUE(app->state().isLocked);
    app->advance(1ms);
    app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);
    EXPECT_THAT(app.fakes.screen->brightnessWrites(),
                Pointwise(FloatNear(1e-6f), std::vector<float>{0.08f, 0.16f, 0.24f, 0.32f, 0.4f, 0.48f, 0.56f,
                                                               0.64f, 0.72f, 0.8f}));
}

// allowSleep fails once. The failed completion marks recovery as attempted and feeds
// unlockSucceeded back, and the second run succeeds. Each run posts the overlay hide, which gives
// two hides.
TEST(AppFeatureUnlock, AFailedCleanUpIsRetriedOnceAfterClosingTheOverlays) {
    LogCapture logs;
    auto app = lockedStore({}, [](AppFeatureFakes& f) { f.screen->allowSleepFailure.once(); });
    PostedNotifications notifications(*app->notifications(), {kHide});
    const std::string description = ScreenError{ScreenError::Kind::allowSleepFailed}.description();

    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    app->receive(AppFeature::_unlockCompleted{Result<void, SequenceError>::failure({description}), 1},
                 [](State& s) {
                     s.isUnlocking = false;
                     s.unlockRecoveryAttempted = true;
                 });
    app->receive<AppFeature::unlockSucceeded>([](State& s) { s.isUnlocking = true; });
    app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);

    EXPECT_THAT(notifications.posted, ElementsAre(kHide, kHide));
    EXPECT_FALSE(app.fakes.screen->sleepPreventionActive);
    EXPECT_EQ(logs.lines(),
              (std::vector<Line>{{FileLogLevel::error, "Unlock cleanup failed: " + description},
                                 {FileLogLevel::warning, "Attempting one-time unlock recovery"}}));
}

// allowSleep always fails. After the one retry, the second failure ends the lock anyway in the
// reducer, sets the unlock-failed alert carrying the error's description, and starts a cleanup.
TEST(AppFeatureUnlock, ASecondFailureForcesTheUnlockWithAnAlert) {
    LogCapture logs;
    auto app = lockedStore(
        [](State& s) {
            s.isScreenDimmed = true;
            s.originalBrightness = 0.7f;
            s.idleSeconds = 400;
            s.eventTapCheckCounter = 2;
            s.remainingTime = 30;
        },
        [](AppFeatureFakes& f) { f.screen->allowSleepFailure.always(); });
    PostedNotifications notifications(*app->notifications(), {kHide});
    const std::string description = ScreenError{ScreenError::Kind::allowSleepFailed}.description();
    // The same failed completion, tagged with lock 1, is expected from both runs.
    const auto failure = AppFeature::_unlockCompleted{Result<void, SequenceError>::failure({description}), 1};

    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    app->receive(failure, [](State& s) {
        s.isUnlocking = false;
        s.unlockRecoveryAttempted = true;
    });
    app->receive<AppFeature::unlockSucceeded>([](State& s) { s.isUnlocking = true; });
    // The forced end clears the lock as lockEnded does, clears the recovery flag for the next
    // lock, and starts a cleanup.
    app->receive(failure, [&](State& s) {
        testing::lockEnded(s);
        s.isUnlocking = false;
        s.unlockRecoveryAttempted = false;
        s.alert = AlertState<AppFeature::AlertAction>{
            "unlockFailed",
            localized("error.unlock_failed"),
            {{localized("alert.quit_locked.ok"), ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
            description};
        s.isCleaningUp = true;
    });
    // One hide from each unlock run, both posted before the cleanup's restore fade.
    EXPECT_THAT(notifications.posted, ElementsAre(kHide, kHide));
    // The cleanup fades the display back to 0.7 in ten steps over a second, then reports
    // completion for lock 1.
    app->advance(1s);
    app->receive(AppFeature::_lockCleanupCompleted{1}, [](State& s) { s.isCleaningUp = false; });
    EXPECT_THAT(app.fakes.screen->brightnessWrites(),
                Pointwise(FloatNear(1e-6f), std::vector<float>{0.07f, 0.14f, 0.21f, 0.28f, 0.35f, 0.42f,
                                                               0.49f, 0.56f, 0.63f, 0.7f}));
    EXPECT_EQ(logs.lines(),
              (std::vector<Line>{{FileLogLevel::error, "Unlock cleanup failed: " + description},
                                 {FileLogLevel::warning, "Attempting one-time unlock recovery"},
                                 {FileLogLevel::error, "Unlock cleanup failed: " + description},
                                 {FileLogLevel::error, "Recovery failed — force-completing unlock"}}));
}

TEST(AppFeatureUnlock, TheEmergencyHotkeyUnlocksOnlyWhenEnabledAndLocked) {
    // With the hotkey disabled, the request changes nothing and input stays blocked.
    auto disabled = lockedStore([](State& s) { s.settings.emergencyHotkeyEnabled = false; });
    disabled->send(AppFeature::emergencyUnlock{});
    EXPECT_TRUE(disabled.fakes.eventTap->blocking);

    // Not locked: the request leaves the state unchanged.
    auto notLocked = makeAppTestStore();
    notLocked->send(AppFeature::emergencyUnlock{});

    auto enabled = lockedStore([](State& s) { s.settings.emergencyHotkeyEnabled = true; });
    // When enabled and locked, the emergency request goes through the ordinary unlockSucceeded
    // path.
    enabled->send(AppFeature::emergencyUnlock{});
    enabled->receive<AppFeature::unlockSucceeded>([](State& s) { s.isUnlocking = true; });
    enabled->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);
}

// Fault mended: an emergency unlock left no trace in the log.
TEST(AppFeatureUnlock, AnEmergencyUnlockLeavesASecurityLineWithoutASecret) {
    // Only a lock with the hotkey enabled logs the security line. In every case no captured line
    // may contain either cached digest.
    const struct {
        const char* name;
        bool locked;
        bool enabled;
        std::vector<Line> lines;
    } cases[] = {
        {"locked",
         true,
         true,
         {{FileLogLevel::security, "🚨 Emergency unlock - ending the lock without a credential check"}}},
        {"hotkey disabled", true, false, {}},
        {"not locked", false, true, {}},
    };
    // Real digests are cached in place of setLocked's placeholder, so that searching the log for
    // them has something to find.
    const std::string pinDigest = sha256Hex("1234");
    const std::string passwordDigest = sha256Hex("Tr0ub4dor&3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        auto app = lockedStore([&](State& s) {
            s.isLocked = c.locked;
            s.settings.emergencyHotkeyEnabled = c.enabled;
            s.cachedPINHash = pinDigest;
            s.cachedPasswordHash = passwordDigest;
        });
        app->send(AppFeature::emergencyUnlock{});
        // Only this case starts an unlock, so only it has actions to receive.
        if (c.locked && c.enabled) {
            app->receive<AppFeature::unlockSucceeded>([](State& s) { s.isUnlocking = true; });
            app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);
        }
        EXPECT_EQ(logs.lines(), c.lines);
        // Checks every captured line against both digests, not only the expected security line.
        for (const auto& line : logs.lines()) {
            for (const std::string& secret : {pinDigest, passwordDigest}) {
                EXPECT_EQ(line.message.find(secret), std::string::npos) << line.message;
            }
        }
    }
}

// The child's success drops the sheet, starts the unlock and posts unlockVerified at once, before
// the sequence completes.
TEST(AppFeatureUnlock, TheChildsSuccessfulAttemptDropsTheChildAndUnlocks) {
    LogCapture logs;
    auto app = lockedStore([](State& s) { s.unlock = presentedChild(); });
    PostedNotifications notifications(*app->notifications(), {notifications::unlockVerified});
    app->send(childAttempt(true), [](State& s) {
        s.unlock = std::nullopt;
        s.isUnlocking = true;
    });
    EXPECT_THAT(notifications.posted, ElementsAre(notifications::unlockVerified));
    app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

// In each case the attempt changes only the child and leaves input blocked. A failed attempt
// counts one failure and logs it, a success while not locked is only marked in the child, and a
// success during an unlock is also warned about.
TEST(AppFeatureUnlock, TheChildsAttemptActsOnTheRootOnlyWhenItSucceedsDuringALock) {
    const struct {
        const char* name;
        bool locked;
        bool unlocking;
        bool success;
        std::vector<Line> lines;
    } cases[] = {
        {"failed attempt", true, false, false, {{FileLogLevel::error, "Unlock failed - attempt 1"}}},
        {"success while not locked", false, false, true, {}},
        {"success while unlocking",
         true,
         true,
         true,
         {{FileLogLevel::warning, "unlock presented attempted while already unlocking"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        auto app = lockedStore([&](State& s) {
            s.isLocked = c.locked;
            s.isUnlocking = c.unlocking;
            s.unlock = presentedChild();
        });
        // The expectation edits the child alone, so any change to the root's own fields would fail
        // the send.
        app->send(childAttempt(c.success), [&](State& s) {
            if (c.success) {
                s.unlock->isUnlockSuccessful = true;
            } else {
                s.unlock->failedAttempts = 1;
            }
        });
        EXPECT_EQ(logs.lines(), c.lines);
        EXPECT_TRUE(app.fakes.eventTap->blocking);
    }
}

// An inactive tap ends the lock in the same reduction: lockEnded, the counter back to 0, the plain
// interrupted alert, and a cleanup. The cleanup restores the display to 0.6 over a second, hides
// the overlay, and then checks the permission.
TEST(AppFeatureUnlock, AnInactiveEventTapEndsTheLockAtOnceThenCleansUp) {
    LogCapture logs;
    auto app = lockedStore([](State& s) {
        s.isScreenDimmed = true;
        s.originalBrightness = 0.6f;
        s.idleSeconds = 700;
        s.eventTapCheckCounter = 4;
        s.remainingTime = 90;
        s.unlock = presentedChild();
    });
    PostedNotifications notifications(*app->notifications(), {kHide});
    app->send(AppFeature::eventTapBecameInactive{}, [](State& s) {
        testing::lockEnded(s);
        s.eventTapCheckCounter = 0;
        s.alert = testing::lockInterruptedAlert();
        s.isCleaningUp = true;
    });
    EXPECT_TRUE(notifications.posted.empty());  // the overlays close once the brightness is back
    // Ten restore steps of 0.06 and then the cleanup's completion for lock 1.
    app->advance(1s);
    app->receive(AppFeature::_lockCleanupCompleted{1}, [](State& s) { s.isCleaningUp = false; });
    app->receive<AppFeature::checkPermission>();
    // The permission check finds the fake's permission granted, and its report changes no state.
    app->receive(AppFeature::permissionStatusChanged{true});

    EXPECT_FALSE(app.fakes.eventTap->blocking);
    EXPECT_FALSE(app.fakes.screen->sleepPreventionActive);
    EXPECT_THAT(app.fakes.screen->brightnessWrites(),
                Pointwise(FloatNear(1e-6f), std::vector<float>{0.06f, 0.12f, 0.18f, 0.24f, 0.3f, 0.36f, 0.42f,
                                                               0.48f, 0.54f, 0.6f}));
    EXPECT_THAT(notifications.posted, ElementsAre(kHide));
    EXPECT_EQ(
        logs.lines(),
        (std::vector<Line>{{FileLogLevel::error,
                            "🚨 Event tap inactive while locked - auto-unlocking to prevent user lockout"}}));
}

// No lock: the notice changes nothing.
TEST(AppFeatureUnlock, AnInactiveEventTapWhileUnlockedChangesNothing) {
    auto app = makeAppTestStore();
    app->send(AppFeature::eventTapBecameInactive{});
}

// Fault mended: results of an earlier lock, or of a sequence no longer running, must not act on the lock
// that holds now.
TEST(AppFeatureLockTags, LateResultsOfAnotherLockAreDropped) {
    // Every case runs under lock 2 and sends an action tagged 1, or one that arrives while no
    // matching sequence runs. Sent without an expectation, each must leave the state unchanged and
    // input blocked.
    const struct {
        const char* name;
        std::function<void(State&)> prepare;
        AppFeature::Action action;
    } cases[] = {
        {"lock completion of an earlier lock",
         [](State& s) {
             s.isLocked = false;
             s.isLocking = true;
         },
         AppFeature::_lockCompleted{{}, 1}},
        {"unlock completion of an earlier lock", [](State& s) { s.isUnlocking = true; },
         AppFeature::_unlockCompleted{{}, 1}},
        {"unlock completion with no sequence running", [](State& s) { s.lockID = 1; },
         AppFeature::_unlockCompleted{{}, 1}},
        {"fade end of an earlier lock", [](State&) {}, AppFeature::screenDimmed{0.3f, 1}},
        {"fade start of an earlier lock", [](State&) {}, AppFeature::_screenDimmingStarted{0.3f, 1}},
        {"fade end while unlocked",
         [](State& s) {
             s.lockID = 1;
             s.isLocked = false;
         },
         AppFeature::screenDimmed{0.3f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = lockedStore([&](State& s) {
            s.lockID = 2;
            c.prepare(s);
        });
        app->send(c.action);
        EXPECT_TRUE(app.fakes.eventTap->blocking);
    }
}

// The countdown reaches zero while a held unlock runs. The tick only counts down and does not set
// isUnlocking again, and only one stopBlocking and one allowSleep follow.
TEST(AppFeatureLockTags, TheCountdownStartsNoSecondUnlockWhileOneRuns) {
    auto app = lockedStore([](State& s) { s.remainingTime = 1; });
    app.fakes.screen->allowSleepGate.hold();
    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    app->send(AppFeature::timerTick{}, [](State& s) {
        s.eventTapCheckCounter = 1;
        s.remainingTime = 0;
    });
    app.fakes.screen->allowSleepGate.release();
    app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);
    EXPECT_EQ(app.fakes.eventTap->stopBlockingCalls, 1);
    EXPECT_EQ(app.fakes.screen->operations(),
              std::vector<FakeScreen::Operation>{FakeScreen::Operation::allowSleep});
}

// During an unlock blocking has already stopped, so a due tick brings no health check, a direct
// check does nothing, and an inactive notice only logs a warning. Dimming due under a zero-minute
// delay writes nothing either.
TEST(AppFeatureLockTags, WhileUnlockingNoHealthCheckOrFadeActs) {
    LogCapture logs;
    auto app = lockedStore([](State& s) {
        s.eventTapCheckCounter = 4;
        s.settings.autoDimEnabled = true;
        s.settings.autoDimMinutes = 0;
    });
    app.fakes.screen->allowSleepGate.hold();
    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    ASSERT_FALSE(app.fakes.eventTap->blocking);  // a health check now would find the lock broken

    app->send(AppFeature::timerTick{}, [](State& s) { s.eventTapCheckCounter = 0; });
    app->send(AppFeature::eventTapHealthCheck{});
    app->send(AppFeature::eventTapBecameInactive{});
    EXPECT_TRUE(app.fakes.screen->brightnessWrites().empty());

    app.fakes.screen->allowSleepGate.release();
    app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);
    // The warning is the only trace: no interrupted alert survives the unlock.
    EXPECT_FALSE(app->state().alert.hasValue());
    EXPECT_EQ(logs.lines(),
              (std::vector<Line>{
                  {FileLogLevel::warning,
                   "⚠️ Event tap inactive while unlocking - the running unlock ends the lock"}}));
}

// A running dim fade is cut off by an unlock. By 300 ms it has made its writes at 0, 100, 200 and
// 300 ms.
TEST(AppFeatureLockTags, AnUnlockEndsARunningFadeAndBringsBackItsStart) {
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
    app->advance(300ms);
    ASSERT_EQ(app.fakes.screen->brightnessWrites().size(), 4u);

    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    // Two seconds cover the restore fade. No further dim writes follow, which leaves 4 + 10
    // writes.
    app->advance(2s);
    app->receive(AppFeature::_unlockCompleted{{}, 1}, unlocked);

    const auto writes = app.fakes.screen->brightnessWrites();
    ASSERT_EQ(writes.size(), 14u);
    // The restore steps are the fade's start of 0.8 times k/10. They do not ramp from the current
    // 0.48, so the first one lies below it.
    EXPECT_THAT(std::vector<float>(writes.begin() + 4, writes.end()),
                Pointwise(FloatNear(1e-6f), std::vector<float>{0.08f, 0.16f, 0.24f, 0.32f, 0.4f, 0.48f, 0.56f,
                                                               0.64f, 0.72f, 0.8f}));
    EXPECT_FLOAT_EQ(app.fakes.screen->brightness, 0.8f);
}

}  // namespace
}  // namespace lumenvale
