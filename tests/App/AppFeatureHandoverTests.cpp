// From one lock to the next: what an ended lock still has to undo must be done before a new lock starts,
// and nothing of the old lock may act on the new one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "App/AppFeatureTestSupport.h"
#include "Services/Digest.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using State = AppFeature::State;
using testing::AppFeatureFakes;
using testing::AppTestStore;
using testing::kHide;
using testing::kLockStart;
using testing::kShow;
using testing::lockFailedAlert;
using testing::lockInterruptedAlert;
using testing::LogCapture;
using testing::makeAppTestStore;
using testing::PostedNotifications;

// A PIN lock that keeps the machine awake while it holds.
void prepareMachine(AppFeatureFakes& f) {
    // Only a PIN item is stored, so each lock caches the PIN digest and no password digest.
    f.keychain->items["pin"] = "1234";
}
void prepareSettings(State& s) {
    // Permission granted, an unlock method configured and already checked, and sleep prevention
    // tied to the screen being locked. Each lock therefore turns sleep prevention on, and its
    // clean-up turns it off.
    s.hasAccessibilityPermission = true;
    s.hasConfiguredUnlockMethod = true;
    s.isCheckingUnlockMethods = false;
    s.settings.unlockMethod = UnlockMethod::pin;
    s.settings.sleepPreventionEnabled = true;
    s.settings.sleepPreventionCondition = SleepPreventionCondition::whileScreenLocked;
}

// The hotkey again while the clean-up runs: refused with a line, nothing started.
void expectRefusedWhileCleaningUp(AppTestStore& app) {
    LogCapture logs;
    // The counts are taken before the request and compared against afterwards, because the earlier
    // lock has already made calls.
    const int startBlockingCalls = app.fakes.eventTap->startBlockingCalls;
    const auto keychainCalls = app.fakes.keychain->calls.size();
    app->send(AppFeature::lockRequested{});
    // The same 150 ms that lock() waits would be enough for a started lock to reach the event tap,
    // so an unchanged count means nothing started.
    app->advance(150ms);
    EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, startBlockingCalls);
    EXPECT_EQ(app.fakes.keychain->calls.size(), keychainCalls);
    // The log capture is created inside this helper, so it sees only the line for this request.
    EXPECT_EQ(logs.lines(),
              (std::vector<LogCapture::Line>{
                  {FileLogLevel::warning, "🔒 Cannot lock - the previous lock is still being cleaned up"}}));
}

// Lock `lockID` from request to completion.
void lock(AppTestStore& app, std::uint64_t lockID) {
    app->send(AppFeature::lockRequested{}, [&](State& s) {
        s.isLocking = true;
        s.lockID = lockID;
    });
    // Length 4 is the length of "1234" from prepareMachine; no password item exists, hence
    // std::nullopt.
    app->receive(AppFeature::credentialsCached{sha256Hex("1234"), std::nullopt, 4},
                 testing::cachedDigests(app, [](State& s) { s.cachedPINHash = sha256Hex("1234"); }));
    app->advance(150ms);
    app->receive(AppFeature::_lockCompleted{{}, lockID}, [&](State& s) {
        s.isLocking = false;
        s.isLocked = true;
        s.lockStartTime = *app.fakes.now;
        // Completing the lock also resets the event tap check counter for the new lock.
        s.eventTapCheckCounter = 0;
    });
}

// The next lock holds: input blocked, sleep prevented, its overlays up, and nothing late takes them away.
void expectSecondLockHolds(AppTestStore& app, const PostedNotifications& notifications) {
    EXPECT_TRUE(app->state().isLocked);
    EXPECT_TRUE(app.fakes.eventTap->blocking);
    EXPECT_TRUE(app.fakes.screen->sleepPreventionActive);
    // Five seconds gives any late clean-up step of the previous lock time to run and undo the
    // blocking or the sleep prevention checked again below.
    app->advance(5s);
    EXPECT_TRUE(app.fakes.eventTap->blocking);
    EXPECT_TRUE(app.fakes.screen->sleepPreventionActive);
    ASSERT_FALSE(notifications.posted.empty());
    // The last overlay posting must be a show; a later hide would mean the new lock's overlays
    // were closed.
    EXPECT_EQ(notifications.posted.back(), kShow);
}

// Fault mended: lock 1's clean-up ran on into lock 2 and closed its overlays (and released its sleep
// prevention) while lock 2's grab held the keyboard: no unlock panel, input swallowed.
TEST(AppFeatureHandover, ALockInterruptedWhileDimmedIsCleanedUpBeforeTheNextLockStarts) {
    // The machine starts locked with input blocked and the screen dimmed from brightness 0.6.
    auto app = makeAppTestStore({.fakes =
                                     [](AppFeatureFakes& f) {
                                         prepareMachine(f);
                                         testing::setBlocking(f);
                                     },
                                 .state =
                                     [](State& s) {
                                         prepareSettings(s);
                                         testing::setLocked(s, kLockStart);
                                         s.isScreenDimmed = true;
                                         s.originalBrightness = 0.6f;
                                         s.idleSeconds = 300;
                                     }});
    // Both show and hide postings are watched, so their order across the two locks can be checked.
    PostedNotifications notifications(*app->notifications(), {kShow, kHide});

    // Losing the event tap ends the lock in state at once, clearing dimming and credentials, while
    // isCleaningUp marks the undo work still pending.
    app->send(AppFeature::eventTapBecameInactive{}, [](State& s) {
        s.isLocked = false;
        s.lockStartTime = std::nullopt;
        s.idleSeconds = 0;
        s.isScreenDimmed = false;
        s.originalBrightness = std::nullopt;
        s.cachedPINHash = std::nullopt;
        s.attemptLimiter = nullptr;
        s.alert = lockInterruptedAlert();
        s.isCleaningUp = true;
    });
    // The brightness comes back over a second; the hotkey is pressed meanwhile.
    expectRefusedWhileCleaningUp(app);
    // Those 850 ms plus the 150 ms waited inside the refusal helper make up the one second the
    // brightness takes to return.
    app->advance(850ms);
    app->receive(AppFeature::_lockCleanupCompleted{1}, [](State& s) { s.isCleaningUp = false; });
    // After clean-up, the permission is checked again and found granted.
    app->receive<AppFeature::checkPermission>();
    app->receive(AppFeature::permissionStatusChanged{true});
    // There is only a hide: the interrupted lock's overlays closed, and the refused request showed
    // nothing.
    EXPECT_THAT(notifications.posted, ElementsAre(kHide));

    lock(app, 2);
    EXPECT_THAT(notifications.posted, ElementsAre(kHide, kShow));
    expectSecondLockHolds(app, notifications);
}

TEST(AppFeatureHandover, AFailedLockWhoseCleanUpWaitsOnTheSleepReleaseIsCleanedUpBeforeTheNextLockStarts) {
    auto app = makeAppTestStore({.fakes =
                                     [](AppFeatureFakes& f) {
                                         prepareMachine(f);
                                         // Sleep prevention fails only on its first call, so lock
                                         // 1 fails and lock 2 succeeds.
                                         f.screen->preventSleepFailure.once();
                                     },
                                 .state = prepareSettings});
    PostedNotifications notifications(*app->notifications(), {kShow, kHide});
    const std::string description = ScreenError{ScreenError::Kind::preventSleepFailed}.description();

    app->send(AppFeature::lockRequested{}, [](State& s) {
        s.isLocking = true;
        s.lockID = 1;
    });
    app->receive<AppFeature::credentialsCached>(
        testing::cachedDigests(app, [](State& s) { s.cachedPINHash = sha256Hex("1234"); }));
    // Holding the allow-sleep gate keeps lock 1's clean-up waiting on the sleep release.
    app.fakes.screen->allowSleepGate.hold();
    app->advance(150ms);
    // The failure clears the cached digest and the limiter, raises the failure alert with the
    // screen error's description, and starts clean-up; isLocked was never set.
    app->receive(AppFeature::_lockCompleted{Result<void, SequenceError>::failure({description}), 1},
                 [&](State& s) {
                     s.isLocking = false;
                     s.cachedPINHash = std::nullopt;
                     s.attemptLimiter = nullptr;
                     s.alert = lockFailedAlert(description);
                     s.isCleaningUp = true;
                 });
    // Releasing sleep takes its time (a slow bus); the hotkey is pressed meanwhile.
    ASSERT_EQ(app.fakes.screen->allowSleepGate.waitingCount(), 1u);
    expectRefusedWhileCleaningUp(app);
    app.fakes.screen->allowSleepGate.release();
    app->receive(AppFeature::_lockCleanupCompleted{1}, [](State& s) { s.isCleaningUp = false; });
    // Lock 1 showed its overlay before it failed, and its clean-up hid it.
    EXPECT_THAT(notifications.posted, ElementsAre(kShow, kHide));

    lock(app, 2);
    EXPECT_THAT(notifications.posted, ElementsAre(kShow, kHide, kShow));
    expectSecondLockHolds(app, notifications);
}

// Fault mended: the forced completion after a failed recovery left the display counted as dimmed: it stayed
// dark, the next lock never dimmed, and the next unlock brought back the brightness of the lock before.
TEST(AppFeatureHandover, AForcedCompletionBringsTheBrightnessBackAndTheNextLockDimsAfresh) {
    LogCapture logs;
    auto app = makeAppTestStore({.fakes =
                                     [](AppFeatureFakes& f) {
                                         prepareMachine(f);
                                         testing::setBlocking(f);
                                         // Every allow-sleep call fails, so both unlock attempts
                                         // below fail, and the second forces the lock to end.
                                         f.screen->allowSleepFailure.always();
                                         // The display sits at 0.0 while 0.7 is the brightness
                                         // kept from before the dimming.
                                         f.screen->brightness = 0.0f;
                                     },
                                 .state =
                                     [](State& s) {
                                         prepareSettings(s);
                                         testing::setLocked(s, kLockStart);
                                         s.settings.autoDimEnabled = true;
                                         // Zero minutes makes auto-dim due on the next lock's
                                         // first timer tick.
                                         s.settings.autoDimMinutes = 0;
                                         s.isScreenDimmed = true;
                                         s.originalBrightness = 0.7f;
                                         s.idleSeconds = 1;
                                     }});
    const std::string description = ScreenError{ScreenError::Kind::allowSleepFailed}.description();
    const auto failure = AppFeature::_unlockCompleted{Result<void, SequenceError>::failure({description}), 1};

    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    // The first failure only marks recovery as attempted and sends unlockSucceeded again as a
    // retry.
    app->receive(failure, [](State& s) {
        s.isUnlocking = false;
        s.unlockRecoveryAttempted = true;
    });
    app->receive<AppFeature::unlockSucceeded>([](State& s) { s.isUnlocking = true; });
    // The second failure forces the end: the dimming flags and the kept brightness are cleared,
    // the unlock-failed alert carries the description, and clean-up starts.
    app->receive(failure, [&](State& s) {
        s.isUnlocking = false;
        s.unlockRecoveryAttempted = false;
        s.isLocked = false;
        s.lockStartTime = std::nullopt;
        s.idleSeconds = 0;
        s.isScreenDimmed = false;
        s.originalBrightness = std::nullopt;
        s.cachedPINHash = std::nullopt;
        s.attemptLimiter = nullptr;
        s.alert = AlertState<AppFeature::AlertAction>{
            "unlockFailed",
            localized("error.unlock_failed"),
            {{localized("alert.quit_locked.ok"), ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
            description};
        s.isCleaningUp = true;
    });
    app->advance(1s);
    app->receive(AppFeature::_lockCleanupCompleted{1}, [](State& s) { s.isCleaningUp = false; });
    // Clean-up brought the display back to 0.7, the kept value, rather than leaving it at 0.0.
    EXPECT_FLOAT_EQ(app.fakes.screen->brightness, 0.7f);

    // The next lock dims on its first tick and brings back what it dimmed from.
    app.fakes.screen->allowSleepFailure.reset();
    lock(app, 2);
    // Brightness 0.5 is what lock 2 should dim from.
    app.fakes.screen->brightness = 0.5f;
    app->send(AppFeature::timerTick{}, [](State& s) {
        s.eventTapCheckCounter = 1;
        s.idleSeconds = 1;
    });
    // Dimming starts from 0.5 for lock 2; nothing of lock 1's 0.7 is carried over.
    app->receive(AppFeature::_screenDimmingStarted{0.5f, 2}, [](State& s) { s.fadeStartBrightness = 0.5f; });
    app->advance(1s);
    // After a second of fading, the screen counts as dimmed with 0.5 kept as its original
    // brightness.
    app->receive(AppFeature::screenDimmed{0.5f, 2}, [](State& s) {
        s.isScreenDimmed = true;
        s.originalBrightness = 0.5f;
    });
    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    app->advance(1s);
    app->receive(AppFeature::_unlockCompleted{{}, 2}, [](State& s) {
        s.isLocked = false;
        s.lockStartTime = std::nullopt;
        s.idleSeconds = 0;
        s.isScreenDimmed = false;
        s.originalBrightness = std::nullopt;
        s.fadeStartBrightness = std::nullopt;
        s.isUnlocking = false;
        s.cachedPINHash = std::nullopt;
        s.attemptLimiter = nullptr;
    });
    // Unlocking lock 2 restores 0.5, the brightness it dimmed from.
    EXPECT_FLOAT_EQ(app.fakes.screen->brightness, 0.5f);
}

UnlockFeature::State oldChild() {
    // This PIN child carries a digest other than the one lock 2 caches, so a sheet still holding
    // it can only be the earlier lock's.
    return UnlockFeature::make(UnlockMethod::pin, 4, std::string(64, 'a'), std::nullopt);
}

// Fault mended: the unlock child presented during one lock outlived it, and with its cached digests it could
// unlock the next lock.
TEST(AppFeatureHandover, ThePresentedUnlockChildEndsWithItsLock) {
    const std::string failed = ScreenError{ScreenError::Kind::allowSleepFailed}.description();
    // Three ways lock 1 can end while its unlock child is presented. Each ending must clear
    // s.unlock along with the cached digest and the limiter.
    const struct {
        const char* name;
        std::function<void(State&)> prepare;
        std::function<void(AppTestStore&)> endLock;
    } cases[] = {
        {"the countdown runs out", [](State& s) { s.remainingTime = 1; },
         [](AppTestStore& app) {
             app->send(AppFeature::timerTick{}, [](State& s) {
                 s.eventTapCheckCounter = 1;
                 s.remainingTime = 0;
                 s.isUnlocking = true;
             });
             app->receive(AppFeature::_unlockCompleted{{}, 1}, [](State& s) {
                 s.unlock = std::nullopt;
                 s.isLocked = false;
                 s.isUnlocking = false;
                 s.lockStartTime = std::nullopt;
                 s.remainingTime = std::nullopt;
                 s.cachedPINHash = std::nullopt;
                 s.attemptLimiter = nullptr;
             });
         }},
        {"the lock is interrupted", [](State&) {},
         [](AppTestStore& app) {
             app->send(AppFeature::eventTapBecameInactive{}, [](State& s) {
                 s.unlock = std::nullopt;
                 s.isLocked = false;
                 s.lockStartTime = std::nullopt;
                 s.cachedPINHash = std::nullopt;
                 s.attemptLimiter = nullptr;
                 s.alert = lockInterruptedAlert();
                 s.isCleaningUp = true;
             });
             app->receive(AppFeature::_lockCleanupCompleted{1}, [](State& s) { s.isCleaningUp = false; });
             app->receive<AppFeature::checkPermission>();
             app->receive(AppFeature::permissionStatusChanged{true});
         }},
        {"the unlock is forced after its recovery failed",
         [](State& s) {
             // The lock is already unlocking with recovery attempted, so the failure sent below
             // ends the lock instead of retrying.
             s.isUnlocking = true;
             s.unlockRecoveryAttempted = true;
         },
         [&failed](AppTestStore& app) {
             app->send(AppFeature::_unlockCompleted{Result<void, SequenceError>::failure({failed}), 1},
                       [&](State& s) {
                           s.unlock = std::nullopt;
                           s.isUnlocking = false;
                           s.unlockRecoveryAttempted = false;
                           s.isLocked = false;
                           s.lockStartTime = std::nullopt;
                           s.cachedPINHash = std::nullopt;
                           s.attemptLimiter = nullptr;
                           s.alert = AlertState<AppFeature::AlertAction>{
                               "unlockFailed",
                               localized("error.unlock_failed"),
                               {{localized("alert.quit_locked.ok"), ButtonRole::cancel,
                                 AppFeature::AlertAction::dismissError}},
                               failed};
                       });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        auto app = makeAppTestStore({.fakes =
                                         [](AppFeatureFakes& f) {
                                             prepareMachine(f);
                                             testing::setBlocking(f);
                                         },
                                     .state =
                                         [&](State& s) {
                                             prepareSettings(s);
                                             testing::setLocked(s, kLockStart);
                                             // Lock 1's child is presented before any ending runs.
                                             s.unlock = oldChild();
                                             c.prepare(s);
                                         }});
        c.endLock(app);

        // The next lock shows a sheet only when asked, made from its own digests.
        lock(app, 2);
        // Lock 2's limiter is read from state so the expected sheet can be built with the same
        // one.
        const auto limiterOfLock2 = app->state().attemptLimiter;
        app->send(AppFeature::unlockRequested{}, [&](State& s) {
            // The expected sheet uses lock 2's digest of "1234" and lock 2's limiter, not anything
            // from the old child.
            s.unlock = UnlockFeature::make(UnlockMethod::pin, 4, sha256Hex("1234"), std::nullopt, false,
                                           limiterOfLock2);
        });
        app->receive<AppFeature::unlock>();
    }
}

// Fault mended: a request that landed while the brightness came back presented a sheet the ending lock left
// behind.
TEST(AppFeatureHandover, AnUnlockRequestWhileTheLockEndsPresentsNothing) {
    auto app = makeAppTestStore({.fakes = testing::setBlocking, .state = [](State& s) {
                                     prepareSettings(s);
                                     testing::setLocked(s, kLockStart);
                                     s.isScreenDimmed = true;
                                     s.originalBrightness = 0.8f;
                                 }});
    // The unlock is under way and the brightness is coming back from 0.8.
    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.isUnlocking = true; });
    app->advance(300ms);
    // The request arrives 300 ms in, and no state change is expected: no sheet is presented while
    // the lock ends.
    app->send(AppFeature::unlockRequested{});
    // With the earlier 300 ms this makes the full second before the unlock completes.
    app->advance(700ms);
    // The completed unlock leaves s.unlock unset, which shows the request presented nothing.
    app->receive(AppFeature::_unlockCompleted{{}, 1}, [](State& s) {
        s.isLocked = false;
        s.lockStartTime = std::nullopt;
        s.isScreenDimmed = false;
        s.originalBrightness = std::nullopt;
        s.isUnlocking = false;
        s.cachedPINHash = std::nullopt;
        s.attemptLimiter = nullptr;
    });
}

}  // namespace
}  // namespace lumenvale
