/*
 * Exercises the lock flow of AppFeature through a test store built on fake keyring, event tap,
 * screen, settings and clock services. Each test seeds fakes and state, sends actions, states the
 * state change each sent or received action must make, and then checks what the fakes recorded:
 * keyring calls, blocking starts and stops, sleep-prevention calls, posted overlay notifications
 * and log lines. The order a lock takes is traced through them: the request is checked, digests
 * are read and cached, the overlay is shown, input is blocked and sleep is held off, and the lock
 * completes. Refused, failed and early-unlocked locks are traced to the state and alerts they
 * leave behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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
using testing::kHide;
using testing::kShow;
using testing::lockFailedAlert;
using testing::LogCapture;
using testing::makeAppTestStore;
using testing::PostedNotifications;
using testing::readyToLock;
using Line = LogCapture::Line;

// A fresh store reads its settings from the defaults written in the fakes hook, so the saved pair
// must come back equal, not as defaults.
TEST(AppFeatureState, ANewStateLoadsTheStoredSettingsAndTheInputCaptureAnswer) {
    SettingsState stored;
    stored.lockDuration = LockDuration::hours1;
    stored.unlockMethod = UnlockMethod::password;
    auto app = makeAppTestStore({.fakes = [&](AppFeatureFakes& f) {
        stored.save(*f.defaults);
        // An untrusted input capture must show up as no accessibility permission in the new state.
        f.inputCapture->trusted = false;
    }});
    const State& s = app->state();
    EXPECT_EQ(s.settings, stored);
    EXPECT_FALSE(s.hasAccessibilityPermission);
    // The unlock method check is still pending at start, and the PIN length falls back to 4 while
    // no digest is cached.
    EXPECT_TRUE(s.isCheckingUnlockMethods);
    EXPECT_EQ(s.cachedPINLength, 4);
    EXPECT_FALSE(s.cachedPINHash.has_value());
    EXPECT_FALSE(s.cachedPasswordHash.has_value());
}

// canLock needs the permission and a configured method, and no unlock method check may be running;
// dropping any one of the three refuses.
TEST(AppFeatureState, NoLockIsOfferedBeforeTheFirstUnlockMethodCheckHasReported) {
    State s;
    s.hasAccessibilityPermission = true;
    s.hasConfiguredUnlockMethod = true;
    // Both flags are set, but isCheckingUnlockMethods is still true on a default State, so no lock
    // yet.
    EXPECT_FALSE(s.canLock());
    s.isCheckingUnlockMethods = false;
    EXPECT_TRUE(s.canLock());
    s.hasAccessibilityPermission = false;
    EXPECT_FALSE(s.canLock());
}

// Worked values: 90 s is 1 min 30 s, so "01:30"; 59.9 truncates to 59, so "00:59"; 7200 s gives
// "120:00" because minutes do not roll into hours; 0.5 still gives "00:00", while only exactly 0
// or no time at all gives no text.
TEST(AppFeatureState, RemainingTimeTextTruncatesToWholeSeconds) {
    const struct {
        std::optional<double> remaining;
        std::optional<std::string> text;
    } cases[] = {
        {90.0, "01:30"}, {59.9, "00:59"},     {7200.0, "120:00"},
        {0.5, "00:00"},  {0.0, std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        State s;
        s.remainingTime = c.remaining;
        // The streamed value names the failing case, with -1 for the case with no time.
        EXPECT_EQ(s.autoUnlockRemainingText(), c.text) << (c.remaining ? *c.remaining : -1);
    }
}

// With no lock start the duration is 0; from a start 1000 s after the epoch, a point 90.5 s later
// gives 90.5.
TEST(AppFeatureState, LockedDurationCountsFromTheLockStart) {
    const auto start = std::chrono::system_clock::time_point{} + 1000s;
    State s;
    EXPECT_EQ(s.lockedDuration(start), 0);
    s.lockStartTime = start;
    EXPECT_DOUBLE_EQ(s.lockedDuration(start + 90s + 500ms), 90.5);
}

// Both the presented dismissError button and a plain dismiss of the presentation must clear the
// alert and open no system settings.
TEST(AppFeatureAlert, DismissingOrAcknowledgingOnlyClearsTheAlert) {
    using Presentation = PresentationAction<AppFeature::AlertAction>;
    for (const auto& action :
         {Presentation::presented(AppFeature::AlertAction::dismissError), Presentation::dismiss()}) {
        auto app = makeAppTestStore({.state = [](State& s) {
            s.alert = AlertState<AppFeature::AlertAction>{"lockFailed", "t", {}, "m"};
        }});
        // The closure gives the only state change the action may make.
        app->send(AppFeature::alert{action}, [](State& s) { s.alert = std::nullopt; });
        EXPECT_EQ(app.fakes.systemSettings->opens, 0);
    }
}

// The button clears the alert first; the store then receives openSystemSettings as a follow-up
// action, and that opens the settings exactly once.
TEST(AppFeatureAlert, OpenSettingsClearsTheAlertThenSendsTheUserToTheSessionHelp) {
    auto app = makeAppTestStore({.state = [](State& s) {
        s.alert = AlertState<AppFeature::AlertAction>{"lockFailed", "t", {}, "m"};
    }});
    app->send(AppFeature::alert{PresentationAction<AppFeature::AlertAction>::presented(
                  AppFeature::AlertAction::openSystemSettings)},
              [](State& s) { s.alert = std::nullopt; });
    app->receive<AppFeature::openSystemSettings>();
    EXPECT_EQ(app.fakes.systemSettings->opens, 1);
}

// Each case must stop before any keyring read or blocking start, and only the missing-permission
// case logs and opens the session help.
TEST(AppFeatureLock, RequestsThatMayNotLockStopAtTheirCheck) {
    const struct {
        const char* name;
        // Prepares the state before the request; change is the state change the request itself
        // must make.
        std::function<void(State&)> prepare;
        std::function<void(State&)> change;
        std::vector<Line> lines;
        bool showsSessionHelp = false;  // said on screen as well: on Wayland the hotkey is all there is
    } cases[] = {
        {"already locked",
         [](State& s) {
             readyToLock(s);
             // Every readiness check passes apart from being locked already.
             s.isLocked = true;
         },
         {},
         {}},
        {"no input capture",
         [](State& s) {
             readyToLock(s);
             s.hasAccessibilityPermission = false;
         },
         {},
         {{FileLogLevel::warning, "🔒 Cannot lock - accessibility permission not granted"}},
         true},
        {"reversed video being made",
         [](State& s) {
             readyToLock(s);
             // While the reversed video is being made, the request is only remembered in
             // pendingLockAfterGeneration, to be taken up later.
             s.isGeneratingReversedVideo = true;
         },
         [](State& s) { s.pendingLockAfterGeneration = true; },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        auto app = makeAppTestStore(
            {.fakes = [](AppFeatureFakes& f) { f.keychain->items["pin"] = "1234"; }, .state = c.prepare});
        app->send(AppFeature::lockRequested{}, c.change);
        EXPECT_EQ(logs.lines(), c.lines);
        // No keyring call at all shows the check came before the credentials were read.
        EXPECT_TRUE(app.fakes.keychain->calls.empty());
        EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, 0);
        EXPECT_EQ(app.fakes.systemSettings->opens, c.showsSessionHelp ? 1 : 0);
    }
}

// Fault mended: a keyring locked at start and unlocked later left "no unlock method" standing, and every lock
// was refused until the settings window checked again. A request that finds no method known asks the
// keyring first and waits for the answer; only an answer of none refuses it, with a way to the settings.
TEST(AppFeatureLock, ARequestWithoutAKnownMethodAsksTheKeyringAgainAndLocksIfItHoldsOne) {
    // One case holds a PIN that the first check could not see; the other holds nothing.
    const struct {
        const char* name;
        bool pinStored;
    } cases[] = {{"the keyring now holds the PIN", true}, {"the keyring still holds nothing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        auto app = makeAppTestStore({.fakes =
                                         [&](AppFeatureFakes& f) {
                                             if (c.pinStored) {
                                                 f.keychain->items["pin"] = "1234";
                                             }
                                         },
                                     .state =
                                         [](State& s) {
                                             readyToLock(s);
                                             s.hasConfiguredUnlockMethod = false;
                                         }});
        // Holding the exists gate keeps the keyring check pending, so the second request arrives
        // while it runs.
        app.fakes.keychain->existsGate.hold();
        // The request marks both the general check and the check made on behalf of a lock.
        app->send(AppFeature::lockRequested{}, [](State& s) {
            s.isCheckingUnlockMethods = true;
            s.isCheckingUnlockMethodsForLock = true;
        });
        app->send(AppFeature::lockRequested{});  // pressed again meanwhile: one check, one lock
        // Releasing the gate lets the check answer, with the PIN found or not and the other two
        // flags false.
        app.fakes.keychain->existsGate.release();
        app->receive(AppFeature::_unlockMethodsCheckedForLock{c.pinStored, false, false}, [&](State& s) {
            s.isCheckingUnlockMethods = false;
            s.isCheckingUnlockMethodsForLock = false;
            // Only a found PIN marks a method as configured; otherwise the alert offers OK or the
            // settings window.
            s.hasConfiguredUnlockMethod = c.pinStored;
            if (!c.pinStored) {
                s.alert = AlertState<AppFeature::AlertAction>{
                    "noUnlockMethod",
                    "Cannot Lock Screen",
                    {{"OK", ButtonRole::cancel, AppFeature::AlertAction::dismissError},
                     {localized("alert.open_settings"), ButtonRole::none,
                      AppFeature::AlertAction::openSettings}},
                    "Please configure a PIN, Password, or enable fingerprint unlock before locking the "
                    "screen."};
            }
        });
        // Two exists lookups in all, so the repeated request started no second check.
        EXPECT_EQ(app.fakes.keychain->callsOf(FakeKeychain::Operation::exists).size(), 2u);
        if (!c.pinStored) {
            EXPECT_EQ(
                logs.lines(),
                (std::vector<Line>{{FileLogLevel::warning, "🔒 Cannot lock - no unlock method configured"}}));
            EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, 0);
            continue;
        }
        // On a positive answer the store sends lockRequested again by itself, and this time it
        // starts the lock with ID 1.
        app->receive<AppFeature::lockRequested>([](State& s) {
            s.isLocking = true;
            s.lockID = 1;
        });
        testing::expectPINLockCompletes(app);
        EXPECT_TRUE(logs.lines().empty()) << logs;
    }
}

// Unlike openSystemSettings, openSettings only clears the alert, and no system settings open
// follows it.
TEST(AppFeatureAlert, OpenSettingsOfARefusedLockOnlyClearsTheAlertForTheMenuToOpenTheWindow) {
    auto app = makeAppTestStore({.state = [](State& s) {
        s.alert = AlertState<AppFeature::AlertAction>{"noUnlockMethod", "t", {}, "m"};
    }});
    app->send(AppFeature::alert{PresentationAction<AppFeature::AlertAction>::presented(
                  AppFeature::AlertAction::openSettings)},
              [](State& s) { s.alert = std::nullopt; });
    EXPECT_EQ(app.fakes.systemSettings->opens, 0) << "not the session help";
}

// A full PIN lock with a five-minute duration and sleep held off for an hour while the screen is
// locked.
TEST(AppFeatureLock, ALockCachesTheDigestsShowsTheOverlayThenBlocksAndPreventsSleep) {
    LogCapture logs;
    auto app =
        makeAppTestStore({.fakes =
                              [](AppFeatureFakes& f) {
                                  // Both a 6-digit PIN and a password are stored, so both digests
                                  // must be cached.
                                  f.keychain->items = {{"pin", "123456"}, {"password", "correct-Horse9"}};
                              },
                          .state =
                              [](State& s) {
                                  readyToLock(s);
                                  s.settings.lockDuration = LockDuration::minutes5;
                                  s.settings.sleepPreventionEnabled = true;
                                  s.settings.sleepPreventionCondition =
                                      SleepPreventionCondition::whileScreenLocked;
                                  s.settings.sleepPreventionDuration = SleepPreventionDuration::hour1;
                              }});
    // Records only the overlay show and hide notifications, in the order they are posted.
    PostedNotifications notifications(*app->notifications(), {kShow, kHide});

    app->send(AppFeature::lockRequested{}, [](State& s) {
        s.isLocking = true;
        s.lockID = 1;
    });
    // The PIN length of 6 comes from "123456"; the digests are the SHA-256 hex of each stored
    // value.
    app->receive(AppFeature::credentialsCached{sha256Hex("123456"), sha256Hex("correct-Horse9"), 6},
                 testing::cachedDigests(app, [](State& s) {
                     s.cachedPINHash = sha256Hex("123456");
                     s.cachedPasswordHash = sha256Hex("correct-Horse9");
                     s.cachedPINLength = 6;
                 }));
    // The attempt limiter is created when the digests are cached, not when the lock completes.
    EXPECT_NE(app->state().attemptLimiter, nullptr) << "the lock's failed attempts start with its digests";
    using Operation = FakeKeychain::Operation;
    // The keyring is only prefetched, PIN before password, and nothing else is asked of it.
    EXPECT_EQ(
        app.fakes.keychain->calls,
        (std::vector<FakeKeychain::Call>{{Operation::prefetch, "pin"}, {Operation::prefetch, "password"}}));

    testing::expectOverlayThenBlockingOnTime(app, notifications);

    // The lock completes with an empty success result for lock 1: remainingTime is 300, five
    // minutes times 60 s, and the event tap check counter starts again at 0.
    app->receive(AppFeature::_lockCompleted{{}, 1}, [&](State& s) {
        s.isLocking = false;
        s.isLocked = true;
        s.lockStartTime = *app.fakes.now;
        s.remainingTime = 300;
        s.eventTapCheckCounter = 0;
    });
    EXPECT_TRUE(app.fakes.eventTap->blocking);
    // Exactly one screen call, holding off sleep for the chosen hour.
    EXPECT_EQ(app.fakes.screen->calls,
              (std::vector<FakeScreen::Call>{
                  {FakeScreen::Operation::preventSleepWithDuration, SleepPreventionDuration::hour1}}));
    // The overlay is shown and never hidden during a lock that holds.
    EXPECT_THAT(notifications.posted, ElementsAre(kShow));
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

// Sleep is held off only when the setting is on and bound to the locked screen; running the app
// alone or a disabled setting gives no screen call.
TEST(AppFeatureLock, SleepIsPreventedOnlyWhenBoundToTheLock) {
    const struct {
        bool enabled;
        SleepPreventionCondition condition;
        bool prevents;
    } cases[] = {
        {true, SleepPreventionCondition::whileScreenLocked, true},
        {true, SleepPreventionCondition::whileAppRunning, false},
        {false, SleepPreventionCondition::whileScreenLocked, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.condition));
        auto app = makeAppTestStore({.fakes = [](AppFeatureFakes& f) { f.keychain->items["pin"] = "1234"; },
                                     .state =
                                         [&](State& s) {
                                             readyToLock(s);
                                             s.settings.sleepPreventionEnabled = c.enabled;
                                             s.settings.sleepPreventionCondition = c.condition;
                                         }});
        app->send(AppFeature::lockRequested{}, [](State& s) {
            s.isLocking = true;
            s.lockID = 1;
        });
        testing::expectPINLockCompletes(app);
        EXPECT_EQ(app.fakes.screen->sleepPreventionActive, c.prevents);
        EXPECT_EQ(app.fakes.screen->calls.size(), c.prevents ? 1u : 0u);
    }
}

// What the keyring holds decides whether the lock may go on and what the unlock side gets.
struct KeyringCase {
    // Names the case in the trace.
    const char* name;
    UnlockMethod method;
    // No value leaves the keyring item absent, while an empty string stores an empty item; both
    // are tried.
    std::optional<std::string> pin;
    std::optional<std::string> password;
    // Written to defaults as the fingerprint unlock switch.
    bool fingerprintEnabled = false;
    // Whether the fake local authentication reports a reader.
    bool fingerprintAvailable = true;
    // The digests kept ahead of the lock, if any.
    std::optional<AppFeature::CredentialDigests> kept;
};

// Writes only the credentials a case gives, so an absent one stays missing, and always writes both
// fingerprint settings.
void prepareKeyring(AppFeatureFakes& f, const KeyringCase& c) {
    if (c.pin) {
        f.keychain->items["pin"] = *c.pin;
    }
    if (c.password) {
        f.keychain->items["password"] = *c.password;
    }
    f.defaults->set(defaultsKey::touchIDEnabled, c.fingerprintEnabled);
    f.localAuth->available = c.fingerprintAvailable;
}

// Digests are cached for every credential found, even one the chosen method does not use; with no
// PIN stored the PIN length stays at 4.
TEST(AppFeatureLock, EveryDigestFoundIsCachedWhateverTheMethod) {
    const struct {
        KeyringCase keyring;
        AppFeature::credentialsCached cached;
    } cases[] = {
        {{"6-digit pin, no password", UnlockMethod::pin, "246810", std::nullopt},
         {sha256Hex("246810"), std::nullopt, 6}},
        {{"password only", UnlockMethod::password, std::nullopt, "Tr0ub4dor&3"},
         {std::nullopt, sha256Hex("Tr0ub4dor&3"), 4}},
        {{"fingerprint, nothing stored", UnlockMethod::touchID, std::nullopt, std::nullopt, true},
         {std::nullopt, std::nullopt, 4}},
        {{"gesture over a pin", UnlockMethod::gesture, "1357", std::nullopt},
         {sha256Hex("1357"), std::nullopt, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyring.name);
        auto app = makeAppTestStore({.fakes = [&](AppFeatureFakes& f) { prepareKeyring(f, c.keyring); },
                                     .state =
                                         [&](State& s) {
                                             readyToLock(s);
                                             s.settings.unlockMethod = c.keyring.method;
                                         }});
        app->send(AppFeature::lockRequested{}, [](State& s) {
            s.isLocking = true;
            s.lockID = 1;
        });
        // cachedDigests adds the digest side of the expected change to the three fields given
        // here.
        app->receive(c.cached, testing::cachedDigests(app, [&](State& s) {
                         s.cachedPINHash = c.cached.pinHash;
                         s.cachedPasswordHash = c.cached.passwordHash;
                         s.cachedPINLength = c.cached.pinLength;
                     }));
        // Advances the fake clock by 150 ms so the remaining timed steps of the lock run and its
        // completion arrives.
        app->advance(150ms);
        app->receive(AppFeature::_lockCompleted{{}, 1}, [&](State& s) {
            s.isLocking = false;
            s.isLocked = true;
            s.lockStartTime = *app.fakes.now;
        });
    }
}

using Reason = AppFeature::LockActivationFailureReason;

// Alert for a method whose PIN or password is missing or empty; it offers only OK.
AlertState<AppFeature::AlertAction> credentialNotFoundAlert() {
    return {"credentialNotFound",
            "Cannot Lock Screen",
            {{"OK", ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
            "Your PIN or password was not found. Please set up your credentials in Settings before locking."};
}

// Alert for a lock nothing could unlock; title and button are localized, and the message comes
// from the given key.
AlertState<AppFeature::AlertAction> nothingCanUnlockAlert(const char* messageKey) {
    return {"nothingCanUnlock",
            localized("error.lock_failed"),
            {{localized("alert.quit_locked.ok"), ButtonRole::cancel, AppFeature::AlertAction::dismissError}},
            localized(messageKey)};
}

// Expected refusal of a lock: the specific error line, the reason sent in lockActivationFailed,
// that reason's logged name, and the alert it must show.
struct Refusal {
    const char* line;
    Reason reason;
    const char* reasonName;
    AlertState<AppFeature::AlertAction> alert;
};

// Shared by the refusals: no overlay, no blocking, the reason's lines, then the alert that explains it.
void expectRefused(const KeyringCase& c, const Refusal& refusal) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    auto app = makeAppTestStore({.fakes = [&](AppFeatureFakes& f) { prepareKeyring(f, c); },
                                 .state =
                                     [&](State& s) {
                                         readyToLock(s);
                                         s.settings.unlockMethod = c.method;
                                         // Digests may be kept ahead of the lock, so a refusal can
                                         // also be checked against ones already cached.
                                         s.credentialDigests = c.kept;
                                     }});
    PostedNotifications notifications(*app->notifications(), {kShow, kHide});
    app->send(AppFeature::lockRequested{}, [](State& s) {
        s.isLocking = true;
        s.lockID = 1;
    });
    // The refusal ends the lock attempt and shows the reason's alert, with no blocking and no
    // cleanup step.
    app->receive(AppFeature::lockActivationFailed{refusal.reason}, [&](State& s) {
        s.isLocking = false;
        s.alert = refusal.alert;
    });
    // A full second more shows that no overlay or blocking turns up late.
    app->advance(1s);
    EXPECT_TRUE(notifications.posted.empty());
    EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, 0);
    // Two error lines, in order: the cause, then the reason by name.
    EXPECT_EQ(logs.lines(),
              (std::vector<Line>{
                  {FileLogLevel::error, refusal.line},
                  {FileLogLevel::error, std::string("🔒 Lock activation failed: ") + refusal.reasonName}}));
}

// A method's credential that is absent or empty refuses the lock the same way.
TEST(AppFeatureLock, AMissingOrEmptyCredentialOfTheMethodRefusesTheLock) {
    const Refusal noPin{"🔒 Cannot lock - credential for pin not found in Keychain",
                        Reason::credentialNotFound, "credentialNotFound", credentialNotFoundAlert()};
    // The PIN method is refused even though a password is stored.
    expectRefused({"no pin", UnlockMethod::pin, std::nullopt, "Tr0ub4dor&3"}, noPin);
    expectRefused({"empty pin", UnlockMethod::pin, "", std::nullopt}, noPin);
    // The password method is refused on an empty password even though a PIN is stored.
    expectRefused({"empty password", UnlockMethod::password, "1234", ""},
                  {"🔒 Cannot lock - credential for password not found in Keychain",
                   Reason::credentialNotFound, "credentialNotFound", credentialNotFoundAlert()});
    // Kept digests that would refuse are checked against the keyring, which refuses as well.
    expectRefused({"no pin kept and none stored", UnlockMethod::pin, std::nullopt, "Tr0ub4dor&3", false, true,
                   AppFeature::CredentialDigests{std::nullopt, sha256Hex("Tr0ub4dor&3"), 4}},
                  noPin);
}

// Fault mended: a fingerprint lock with fingerprint unlock off or no reader, or a gesture lock (whose
// overlay falls back to the PIN pad) without a PIN, could never be unlocked; and its refusal then blamed a
// missing PIN or password instead of saying what was missing.
TEST(AppFeatureLock, ALockThatNothingCouldUnlockIsRefusedWithWhatIsMissing) {
    const Refusal gesture{"🔒 Cannot lock - gesture needs a PIN, none found in Keychain",
                          Reason::gestureNeedsPIN, "gestureNeedsPIN",
                          nothingCanUnlockAlert("alert.cannot_lock.gesture_needs_pin")};
    // The fingerprint method with its switch off is refused even though a PIN is stored.
    expectRefused({"fingerprint switched off", UnlockMethod::touchID, "1234", std::nullopt, false, true},
                  {"🔒 Cannot lock - touchID is not enabled", Reason::fingerprintDisabled,
                   "fingerprintDisabled", nothingCanUnlockAlert("alert.cannot_lock.fingerprint_off")});
    // Switched on but with no reader, it is refused for the reader instead.
    expectRefused({"no fingerprint reader", UnlockMethod::touchID, "1234", std::nullopt, true, false},
                  {"🔒 Cannot lock - touchID is not available", Reason::noFingerprintReader,
                   "noFingerprintReader", nothingCanUnlockAlert("alert.cannot_lock.no_fingerprint_reader")});
    // A gesture lock is refused on a missing or empty PIN alike, even with a password stored.
    expectRefused({"gesture without a pin", UnlockMethod::gesture, std::nullopt, "Tr0ub4dor&3"}, gesture);
    expectRefused({"gesture with an empty pin", UnlockMethod::gesture, "", std::nullopt}, gesture);
}

// Each case breaks one step of a lock; the cleanup must then stop blocking once, allow sleep again
// if it was bound to the lock, hide the overlay and clear the cached digest.
TEST(AppFeatureLock, AFailedLockUndoesWhatItStartedAndExplainsWhy) {
    const struct {
        const char* name;
        std::function<void(AppFeatureFakes&)> breakIt;
        std::string description;
        SleepPreventionCondition condition;
        std::vector<FakeScreen::Operation> screenCalls;
        bool offersSessionHelp = false;
    } cases[] = {
        {"blocking cannot start",
         [](AppFeatureFakes& f) {
             // once makes only the next start of blocking fail.
             f.eventTap->startBlockingFailure.once(EventTapError{EventTapError::Kind::failedToCreate});
         },
         EventTapError{EventTapError::Kind::failedToCreate}.description(),
         SleepPreventionCondition::whileScreenLocked,
         {FakeScreen::Operation::allowSleep}},
        {"sleep prevention cannot start after blocking did",
         [](AppFeatureFakes& f) { f.screen->preventSleepFailure.once(); },
         ScreenError{ScreenError::Kind::preventSleepFailed}.description(),
         SleepPreventionCondition::whileScreenLocked,
         {FakeScreen::Operation::preventSleepWithDuration, FakeScreen::Operation::allowSleep}},
        {"blocking cannot start, sleep bound to the app",
         [](AppFeatureFakes& f) {
             f.eventTap->startBlockingFailure.once(EventTapError{EventTapError::Kind::failedToCreate});
         },
         EventTapError{EventTapError::Kind::failedToCreate}.description(),
         SleepPreventionCondition::whileAppRunning,
         {}},
        {"blocking cannot start in a session that allows no input capture",
         [](AppFeatureFakes& f) {
             f.eventTap->startBlockingFailure.once(EventTapError{EventTapError::Kind::permissionDenied});
         },
         EventTapError{EventTapError::Kind::permissionDenied}.description(),
         SleepPreventionCondition::whileAppRunning,
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = makeAppTestStore({.fakes =
                                         [&](AppFeatureFakes& f) {
                                             f.keychain->items["pin"] = "1234";
                                             c.breakIt(f);
                                         },
                                     .state =
                                         [&](State& s) {
                                             readyToLock(s);
                                             s.settings.sleepPreventionEnabled = true;
                                             s.settings.sleepPreventionCondition = c.condition;
                                         }});
        PostedNotifications notifications(*app->notifications(), {kShow, kHide});
        app->send(AppFeature::lockRequested{}, [](State& s) {
            s.isLocking = true;
            s.lockID = 1;
        });
        // Only the PIN is stored, so only its digest is cached.
        app->receive<AppFeature::credentialsCached>(
            testing::cachedDigests(app, [](State& s) { s.cachedPINHash = sha256Hex("1234"); }));
        app->advance(150ms);
        // The failure carries the description and whether the session help is offered, for lock 1.
        app->receive(
            AppFeature::_lockCompleted{
                Result<void, SequenceError>::failure({c.description, c.offersSessionHelp}), 1},
            [&](State& s) {
                s.isLocking = false;
                // The failed lock drops its cached digest and its attempt limiter, and starts
                // cleaning up.
                s.cachedPINHash = std::nullopt;
                s.attemptLimiter = nullptr;
                s.alert = lockFailedAlert(c.description, c.offersSessionHelp);
                s.isCleaningUp = true;
            });
        // The cleanup answer must carry the same lock ID for isCleaningUp to clear.
        app->receive(AppFeature::_lockCleanupCompleted{1}, [](State& s) { s.isCleaningUp = false; });
        EXPECT_FALSE(app.fakes.eventTap->blocking);
        // stopBlocking is called even when starting it failed.
        EXPECT_EQ(app.fakes.eventTap->stopBlockingCalls, 1);
        EXPECT_FALSE(app.fakes.screen->sleepPreventionActive);
        EXPECT_EQ(app.fakes.screen->operations(), c.screenCalls);
        // The overlay was shown before the failure and is hidden by the cleanup.
        EXPECT_THAT(notifications.posted, ElementsAre(kShow, kHide));
    }
}

// Input that cannot be held when the lock is decided (another program holds the keyboard or the pointer,
// most often an open menu): nothing of the lock shows, and the alert says why. Only a session that allows no
// input capture is sent to the session help; the others get OK alone, as that help would not be true of them.
TEST(AppFeatureLock, InputThatCannotBeHeldRefusesTheLockBeforeAnythingShows) {
    using Kind = EventTapError::Kind;
    // Every kind of failure to hold input is tried; only permissionDenied offers the session help.
    const struct {
        Kind kind;
        bool offersSessionHelp;
    } cases[] = {
        {Kind::keyboardHeldElsewhere, false}, {Kind::pointerHeldElsewhere, false},
        {Kind::grabBreakingKeys, false},  // set between the request and the grabs
        {Kind::failedToCreate, false},        {Kind::permissionDenied, true},
    };
    for (const auto& c : cases) {
        const std::string description = EventTapError{c.kind}.description();
        SCOPED_TRACE(description);
        auto app = makeAppTestStore({.fakes =
                                         [&](AppFeatureFakes& f) {
                                             f.keychain->items["pin"] = "1234";
                                             // The failure is raised when input is held, before
                                             // blocking starts.
                                             f.eventTap->holdInputFailure.once(EventTapError{c.kind});
                                         },
                                     .state =
                                         [](State& s) {
                                             readyToLock(s);
                                         }});
        PostedNotifications notifications(*app->notifications(), {kShow, kHide});
        app->send(AppFeature::lockRequested{}, [](State& s) {
            s.isLocking = true;
            s.lockID = 1;
        });
        // The failure arrives straight after the request, with no credentialsCached in between.
        app->receive(
            AppFeature::_lockCompleted{
                Result<void, SequenceError>::failure({description, c.offersSessionHelp}), 1},
            [&](State& s) {
                s.isLocking = false;
                s.alert = lockFailedAlert(description, c.offersSessionHelp);
                s.isCleaningUp = true;
            });
        app->receive(AppFeature::_lockCleanupCompleted{1}, [](State& s) { s.isCleaningUp = false; });
        EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, 0);
        // No input is left held after the cleanup.
        EXPECT_FALSE(app.fakes.eventTap->holding);
        // A hide is still posted by the cleanup, but no show came before it.
        EXPECT_THAT(notifications.posted, ElementsAre(kHide)) << "the overlay was never shown";
    }
}

// A lock that fails after an earlier one cleared nothing clears what was left: the idle seconds,
// both digests, the PIN length back to 4, and the limiter.
TEST(AppFeatureLock, AFailedLockClearsWhatAnEarlierLockLeft) {
    auto app = makeAppTestStore({.state = [](State& s) {
        readyToLock(s);
        s.isLocking = true;
        s.lockID = 3;
        s.idleSeconds = 42;
        s.cachedPINHash = std::string(64, 'b');
        s.cachedPasswordHash = std::string(64, 'c');
        s.cachedPINLength = 6;
        s.attemptLimiter = std::make_shared<UnlockAttemptLimiter>();
        // Sleep is bound to the app, so this cleanup has no sleep to release.
        s.settings.sleepPreventionCondition = SleepPreventionCondition::whileAppRunning;
    }});
    // A failure carrying no session help flag, sent for lock 3, the ID the state holds.
    app->send(AppFeature::_lockCompleted{Result<void, SequenceError>::failure({"broken"}), 3}, [](State& s) {
        s.isLocking = false;
        s.idleSeconds = 0;
        s.cachedPINHash = std::nullopt;
        s.cachedPasswordHash = std::nullopt;
        s.cachedPINLength = 4;
        s.attemptLimiter = nullptr;
        s.alert = lockFailedAlert("broken");
        s.isCleaningUp = true;
    });
    app->receive(AppFeature::_lockCleanupCompleted{3}, [](State& s) { s.isCleaningUp = false; });
}

TEST(AppFeatureLock, TheLockDurationSetsTheRemainingTime) {
    // Indexed by each duration's integer value, so the enum's values must run 0 to 6 in this
    // order; the first duration sets no remaining time, and the rest give 60 s to 2 h.
    const std::optional<double> expected[] = {std::nullopt, 60, 300, 600, 1800, 3600, 7200};
    for (const LockDuration duration : allCases<LockDuration>()) {
        SCOPED_TRACE(rawValue(duration));
        auto app = makeAppTestStore({.state = [&](State& s) {
            readyToLock(s);
            s.isLocking = true;
            s.lockID = 1;
            s.cachedPINHash = sha256Hex("1234");
            s.settings.lockDuration = duration;
            // A non-zero counter shows the completed lock sets it back to 0.
            s.eventTapCheckCounter = 3;
        }});
        app->send(AppFeature::_lockCompleted{{}, 1}, [&](State& s) {
            s.isLocking = false;
            s.isLocked = true;
            s.lockStartTime = *app.fakes.now;
            s.remainingTime = expected[static_cast<int>(duration)];
            s.eventTapCheckCounter = 0;
        });
    }
}

// A PIN lock that completes with no PIN digest cached unlocks itself at once and logs it as an
// error, instead of leaving the user with a lock they cannot open.
TEST(AppFeatureLock, ALockWithoutTheDigestOfItsMethodUnlocksAtOnce) {
    LogCapture logs;
    auto app = makeAppTestStore({.fakes = testing::setBlocking, .state = [](State& s) {
                                     readyToLock(s);
                                     s.isLocking = true;
                                     s.lockID = 1;
                                     s.settings.unlockMethod = UnlockMethod::pin;
                                     s.settings.emergencyHotkeyEnabled = false;
                                 }});
    PostedNotifications notifications(*app->notifications(), {kHide});
    app->send(AppFeature::_lockCompleted{{}, 1}, [&](State& s) {
        s.isLocking = false;
        s.isLocked = true;
        s.lockStartTime = *app.fakes.now;
    });
    // The store sends unlockSucceeded by itself after the lock completes.
    app->receive<AppFeature::unlockSucceeded>([](State& s) { s.isUnlocking = true; });
    app->receive(AppFeature::_unlockCompleted{{}, 1}, [](State& s) {
        s.isLocked = false;
        s.isUnlocking = false;
        s.lockStartTime = std::nullopt;
    });
    // Blocking is stopped and the overlay hidden by the unlock.
    EXPECT_FALSE(app.fakes.eventTap->blocking);
    EXPECT_THAT(notifications.posted, ElementsAre(kHide));
    EXPECT_TRUE(
        logs.contains(FileLogLevel::error,
                      "🚨 FAIL-SAFE: No cached credentials for pin - auto-unlocking to prevent user lockout"))
        << logs;
}

// The lock screen takes input from before its lock is complete: a right entry made in the 100 ms before the
// lock's last step unlocks as soon as that step is done.
TEST(AppFeatureLock, ARightEntryBeforeTheLocksLastStepUnlocksOnceItIsDone) {
    LogCapture logs;
    auto app = makeAppTestStore({.fakes = testing::setBlocking, .state = [](State& s) {
                                     readyToLock(s);
                                     s.isLocking = true;
                                     s.lockID = 1;
                                     // The digest is cached, so this unlock comes from the entry
                                     // and not from the missing-digest path.
                                     s.cachedPINHash = sha256Hex("123456");
                                 }});
    PostedNotifications notifications(*app->notifications(), {kHide});
    // While locking, a right entry is only remembered in unlockVerifiedWhileLocking.
    app->send(AppFeature::unlockSucceeded{}, [](State& s) { s.unlockVerifiedWhileLocking = true; });
    // Completing the lock clears the flag and sends unlockSucceeded again, now that the state is
    // locked.
    app->send(AppFeature::_lockCompleted{{}, 1}, [&](State& s) {
        s.isLocking = false;
        s.isLocked = true;
        s.unlockVerifiedWhileLocking = false;
        s.lockStartTime = *app.fakes.now;
    });
    app->receive<AppFeature::unlockSucceeded>([](State& s) { s.isUnlocking = true; });
    app->receive(AppFeature::_unlockCompleted{{}, 1}, [](State& s) {
        s.isLocked = false;
        s.isUnlocking = false;
        s.lockStartTime = std::nullopt;
        // The unlock drops the cached PIN digest.
        s.cachedPINHash = std::nullopt;
    });
    EXPECT_THAT(notifications.posted, ElementsAre(kHide));
    // The remembered success is not handled as an unlock while unlocked.
    EXPECT_FALSE(logs.contains("unlockSucceeded called but not locked")) << logs;
}

// No state change and no received action are expected.
TEST(AppFeatureLock, AnUnlockRequestWhileUnlockedPresentsNothing) {
    auto app = makeAppTestStore({.state = readyToLock});
    app->send(AppFeature::unlockRequested{});
}

// Fault mended: every swallowed click replaced the sheet's child with a fresh store whose count started at
// zero, so scripted clicks between attempts lifted the attempt limit.
TEST(AppFeatureLock, AnUnlockRequestPresentsASheetOnTheLocksAttemptsAndKeepsOneAlreadyShown) {
    const auto start = std::chrono::system_clock::time_point{} + 100s;
    auto app = makeAppTestStore(
        {.fakes = [](AppFeatureFakes& f) { f.defaults->set(defaultsKey::touchIDEnabled, true); },
         .state =
             [&](State& s) {
                 // setLocked gives a lock started at 100 s; the password method is used with its
                 // digest cached.
                 testing::setLocked(s, start);
                 s.settings.unlockMethod = UnlockMethod::password;
                 s.cachedPasswordHash = std::string(64, 'd');
                 s.cachedPINLength = 6;
             }});
    // The sheet must share this limiter object, not a copy of its count.
    const auto limiter = app->state().attemptLimiter;
    // The sheet is built from the lock's method, PIN length, digests, fingerprint flag and
    // limiter.
    app->send(AppFeature::unlockRequested{}, [&](State& s) {
        s.unlock = UnlockFeature::make(UnlockMethod::password, 6, std::string(64, 'a'), std::string(64, 'd'),
                                       true, limiter);
    });
    app->receive<AppFeature::unlock>();
    // The sheet's identity, to tell a kept sheet from a rebuilt one.
    const auto shownID = app->state().unlock.id();

    // The sheet's failures are the lock's; asking again keeps the sheet and what it holds.
    app->send(AppFeature::unlock{PresentationAction<UnlockFeature::Action>::presented(
                  UnlockFeature::passwordEntered{"wrong"})},
              [](State& s) { s.unlock->enteredPassword = "wrong"; });
    // A failed attempt clears the entry and counts once in the sheet.
    app->send(AppFeature::unlock{PresentationAction<UnlockFeature::Action>::presented(
                  UnlockFeature::unlockAttempted{false})},
              [](State& s) {
                  s.unlock->enteredPassword.clear();
                  s.unlock->failedAttempts = 1;
              });
    // The same failure shows in the lock's limiter, as the two share it.
    EXPECT_EQ(limiter->status(app->clock()->now()).failedAttempts, 1);
    // Two more requests while the sheet is shown change nothing and keep its identity.
    app->send(AppFeature::unlockRequested{});
    app->send(AppFeature::unlockRequested{});
    EXPECT_EQ(app->state().unlock.id(), shownID);

    // A sheet the user closed comes back on the same count.
    app->send(AppFeature::unlock{PresentationAction<UnlockFeature::Action>::dismiss()},
              [](State& s) { s.unlock = std::nullopt; });
    app->send(AppFeature::unlockRequested{}, [&](State& s) {
        s.unlock = UnlockFeature::make(UnlockMethod::password, 6, std::string(64, 'a'), std::string(64, 'd'),
                                       true, limiter);
    });
    // The new sheet starts on the limiter's count of 1, not on 0.
    app->receive<AppFeature::unlock>([](State& s) { s.unlock->failedAttempts = 1; });
    EXPECT_NE(app->state().unlock.id(), shownID);
}

// Fault mended: a held hotkey repeats lockRequested while the first lock is still being set up.
TEST(AppFeatureLock, ARequestWhileALockIsBeingSetUpStartsNothing) {
    auto app = makeAppTestStore(
        {.fakes = [](AppFeatureFakes& f) { f.keychain->items["pin"] = "1234"; }, .state = readyToLock});
    PostedNotifications notifications(*app->notifications(), {kShow});
    // Holding the prefetch gate keeps the first lock in its credential step while the repeats
    // arrive.
    app.fakes.keychain->prefetchGate.hold();
    app->send(AppFeature::lockRequested{}, [](State& s) {
        s.isLocking = true;
        s.lockID = 1;
    });
    // Repeats during setup change no state and start nothing.
    app->send(AppFeature::lockRequested{});
    app->send(AppFeature::lockRequested{});
    app.fakes.keychain->prefetchGate.release();

    testing::expectPINLockCompletes(app);
    // Only the first lock's two prefetch calls, a single start of blocking and a single show.
    EXPECT_EQ(app.fakes.keychain->calls.size(), 2u);
    EXPECT_EQ(app.fakes.eventTap->startBlockingCalls, 1);
    EXPECT_THAT(notifications.posted, ElementsAre(kShow));

    // Once it has failed or completed, the next request is judged again.
    app->send(AppFeature::lockRequested{});
    // Here the lock has completed, so the new request meets the already-locked check and reads
    // nothing more from the keyring.
    EXPECT_EQ(app.fakes.keychain->calls.size(), 2u);
}

}  // namespace
}  // namespace lumenvale
