/*
 * Exercises the start-up sequence that onAppear runs in AppFeature's store, under a manual clock.
 * Only the launch-at-login read and the reversed-copy check happen at once. The permission and
 * unlock-method checks, the emergency-config push, the hotkey, the unlock-request listener, the
 * reversed-video generation, the log clean-up and the sleep prevention wait two seconds, and the
 * first tick comes one second after that. Each test drives the store with send, advance and
 * receive, and each closure states the state change expected for that action. Parameterised suites
 * cover when a reversal is generated and when sleep prevention starts, and static asserts fix
 * which actions SendAppAction accepts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "App/AppFeatureVideoTestSupport.h"
#include "App/SendAppAction.h"
#include "Runtime/ManualExecutor.h"
#include "Services/AppNotifications.h"
#include "Services/Digest.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::CallLog;
using testing::LogCapture;
using testing::MediaFakes;
using State = AppFeature::State;
using Operation = FakeVideoReverser::Operation;

// Returns the calls from index from onward. from is clamped to the size, so a start past the end
// gives an empty vector instead of an out-of-range iterator; with nine calls and from 2 the last
// seven come back.
std::vector<std::string> suffix(const std::vector<std::string>& calls, std::size_t from) {
    return {calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())), calls.end()};
}

// A stored bounce video without its reversed copy: start-up has to generate one.
void storeBounceVideo(MediaFakes& media, testing::AppFeatureFakes& fakes, SettingsState settings = {}) {
    // The file is really written, so the stored path exists when start-up checks it.
    const auto video = media.dataFolder() / "lockscreen_background.mov";
    testing::writeFile(video, "movie");
    // settings is taken by value, so only the video fields are overwritten and the caller's other
    // fields, such as sleep prevention, are saved with them.
    settings.videoEnabled = true;
    settings.backgroundVideoPath = video.string();
    settings.videoLoopType = VideoLoopType::bounce;
    // Saving into the fake defaults is what the store loads at start, so this must run before the
    // store is made.
    settings.save(*fakes.defaults);
}

// The expected change for onAppear when nothing else in the state moves.
void appeared(State& s) {
    s.hasAppeared = true;
}

// True once any getReversedVideo call was recorded, whether or not that generation finished or
// succeeded.
bool generates(const FakeVideoReverser& reverser) {
    const auto ops = reverser.operations();
    return std::find(ops.begin(), ops.end(), Operation::getReversedVideo) != ops.end();
}

// Every client endpoint the start-up touches is wrapped in the call log, so the test can assert
// the exact order of the calls.
TEST(AppFeatureStartup, WaitsTwoSecondsThenChecksConfiguresRegistersListensGeneratesAndCleansUp) {
    LogCapture logs;
    CallLog log;
    SettingsState settings;
    settings.sleepPreventionEnabled = true;
    settings.sleepPreventionCondition = SleepPreventionCondition::whileAppRunning;
    settings.sleepPreventionDuration = SleepPreventionDuration::minutes30;
    settings.emergencyHotkeyPressCount = 5;

    auto app = testing::makeMediaTestStore(
        {.fakes =
             [&](MediaFakes& media, testing::AppFeatureFakes& f) {
                 storeBounceVideo(media, f, settings);
                 f.launchAtLogin->enabled = true;
                 f.keychain->items["pin"] = "1234";
             },
         .dependencies =
             [log](DependencyValues& d) {
                 // Each client is read, has its endpoints wrapped, and is written back with set;
                 // without the set the wrapping would not reach the store.
                 auto tap = d.get<EventTapClientKey>();
                 tap.permissionStatus = log.wrap("eventTap.permissionStatus", tap.permissionStatus);
                 tap.updateEmergencyConfig =
                     log.wrap("eventTap.updateEmergencyConfig", tap.updateEmergencyConfig);
                 tap.unlockRequestStream = log.wrap("eventTap.unlockRequestStream", tap.unlockRequestStream);
                 d.set<EventTapClientKey>(tap);
                 auto hotkey = d.get<HotkeyClientKey>();
                 hotkey.registerLockHotkey = log.wrap("hotkey.registerLockHotkey", hotkey.registerLockHotkey);
                 d.set<HotkeyClientKey>(hotkey);
                 auto reverser = d.get<VideoReverserClientKey>();
                 reverser.hasReversedVideoSync =
                     log.wrap("reverser.hasReversedVideoSync", reverser.hasReversedVideoSync);
                 reverser.getReversedVideo = log.wrap("reverser.getReversedVideo", reverser.getReversedVideo);
                 d.set<VideoReverserClientKey>(reverser);
                 auto logFile = d.get<LogFileClientKey>();
                 logFile.cleanupOldLogs = log.wrap("logFile.cleanupOldLogs", logFile.cleanupOldLogs);
                 d.set<LogFileClientKey>(logFile);
                 auto screen = d.get<ScreenClientKey>();
                 screen.preventSleepWithDuration =
                     log.wrap("screen.preventSleepWithDuration", screen.preventSleepWithDuration);
                 d.set<ScreenClientKey>(screen);
                 auto launch = d.get<LaunchAtLoginClientKey>();
                 launch.isEnabled = log.wrap("launchAtLogin.isEnabled", launch.isEnabled);
                 d.set<LaunchAtLoginClientKey>(launch);
             }});

    // launchAtLogin becomes true because the fake reports it enabled, and the generation is
    // flagged because the stored bounce video has no reversed copy.
    app->send(AppFeature::onAppear{}, [](State& s) {
        s.hasAppeared = true;
        s.settings.launchAtLogin = true;
        s.isGeneratingReversedVideo = true;
        s.reversedVideoProgress = 0;
        s.reversedVideoReady = false;
    });
    // These two reads are the only calls made synchronously on appearing; everything else waits
    // for the delay.
    EXPECT_EQ(log.calls(),
              (std::vector<std::string>{"launchAtLogin.isEnabled", "reverser.hasReversedVideoSync"}));
    // The header is written by the entry when the process starts, before anything else.
    EXPECT_FALSE(logs.contains(FileLogLevel::info, " started")) << logs;

    // One millisecond short of the two-second wait: no new call has been made and the hotkey is
    // not registered yet.
    app->advance(1999ms);
    EXPECT_EQ(log.calls().size(), 2u);
    EXPECT_FALSE(app.fakes().hotkey->fire()) << "the lock hotkey must not work before the wait is over";

    // The last millisecond completes the wait and releases the checks.
    app->advance(1ms);
    app->receive<AppFeature::checkPermission>();
    app->receive(AppFeature::permissionStatusChanged{true});
    app->receive<AppFeature::startAccessibilityPolling>();
    app->receive<AppFeature::validateAllPermissions>([](State& s) { s.isValidatingPermissions = true; });
    app->receive<AppFeature::checkUnlockMethodConfiguration>();
    // Read where the checks read, so that the first lock need not wait for the keyring.
    app->receive<AppFeature::refreshCredentialDigests>();
    app->receive(AppFeature::unlockMethodConfigurationChecked{true, false, false}, [](State& s) {
        s.isCheckingUnlockMethods = false;
        s.hasConfiguredUnlockMethod = true;
    });
    // The digest is the SHA-256 of the PIN the fake keychain holds.
    app->receive(AppFeature::_credentialDigestsRead{{sha256Hex("1234"), std::nullopt, 4}}, [](State& s) {
        s.credentialDigests = AppFeature::CredentialDigests{sha256Hex("1234"), std::nullopt, 4};
    });
    app->receive(AppFeature::permissionsValidationCompleted{true, true}, [](State& s) {
        s.isValidatingPermissions = false;
        s.keychainAccessVerified = true;
        s.touchIDAvailable = true;
        s.permissionsValidated = true;
    });
    // Skipping the first two entries leaves the seven calls the delayed phase makes, in this
    // order.
    EXPECT_EQ(suffix(log.calls(), 2),
              (std::vector<std::string>{"eventTap.permissionStatus", "eventTap.updateEmergencyConfig",
                                        "hotkey.registerLockHotkey", "eventTap.unlockRequestStream",
                                        "reverser.getReversedVideo", "logFile.cleanupOldLogs",
                                        "screen.preventSleepWithDuration"}));
    // The pushed emergency config is the one derived from the saved settings, including the press
    // count of 5.
    EXPECT_EQ(app.fakes().eventTap->emergencyConfig, settings.emergencyHotkeyConfig());
    EXPECT_EQ(app.fakes().screen->preventionDuration, SleepPreventionDuration::minutes30);
    EXPECT_TRUE(app.fakes().eventTap->isUnlockRequestStreamOpen());

    // The first tick comes one second after the listeners start, while the generation still runs.
    app->advance(999ms);
    app->advance(1ms);
    app->receive<AppFeature::timerTick>();

    // Progress reported by the fake reaches the store as an action carrying the same fraction.
    app.media->reverser->reportProgress(0.5);
    app->receive(AppFeature::reversedVideoGenerationProgress{0.5},
                 [](State& s) { s.reversedVideoProgress = 0.5; });
    // A successful finish sets progress to 1.0 and marks the reversed copy ready.
    app.media->reverser->finishGenerations(true);
    app->receive(AppFeature::reversedVideoGenerationCompleted{true}, [](State& s) {
        s.isGeneratingReversedVideo = false;
        s.reversedVideoProgress = 1.0;
        s.reversedVideoReady = true;
    });
    // The tick timer and the listeners never end on their own, so they are dropped here rather
    // than left running past the test.
    app->skipInFlightEffects();
}

// The listeners must not wait for a reversal that may take minutes: ticks, the emergency unlock, unlock
// requests and the lock hotkey all work while the generation still runs.
TEST(AppFeatureStartup, ListenersTurnEventsIntoActionsWhileTheGenerationStillRuns) {
    LogCapture logs;
    auto app = testing::makeMediaTestStore({.fakes = [](MediaFakes& media, testing::AppFeatureFakes& f) {
        storeBounceVideo(media, f);
        f.keychain->items["pin"] = "1234";
    }});

    app->send(AppFeature::onAppear{}, [](State& s) {
        s.hasAppeared = true;
        s.isGeneratingReversedVideo = true;
    });
    // After the wait, all start-up actions are skipped; what matters is that the generation is
    // still held open.
    app->advance(2s);
    app->skipReceivedActions();
    ASSERT_EQ(app.media->reverser->waitingCount(), 1u);

    app->advance(1s);
    app->receive<AppFeature::timerTick>();

    // Posting the notification is what the emergency-unlock listener turns into an action.
    app->notifications()->post(notifications::emergencyUnlockTriggered);
    app->receive<AppFeature::emergencyUnlock>();

    app.fakes().eventTap->emitUnlockRequest();
    app->receive<AppFeature::unlockRequested>();

    // A change of the PIN made through the program: the digests kept for the lock are read again.
    app.fakes().keychain->items["pin"] = "5678";
    app->notifications()->post(notifications::credentialsChanged);
    // The refresh first clears the kept digests, then a read delivers the new ones from the
    // keychain.
    app->receive<AppFeature::refreshCredentialDigests>([](State& s) { s.credentialDigests = std::nullopt; });
    app->receive(AppFeature::_credentialDigestsRead{{sha256Hex("5678"), std::nullopt, 4}}, [](State& s) {
        s.credentialDigests = AppFeature::CredentialDigests{sha256Hex("5678"), std::nullopt, 4};
    });

    // The hotkey's callback reaches the store on the main thread, as a lock request of its own; during
    // the generation that lock waits.
    ASSERT_TRUE(app.fakes().hotkey->fire());
    app->receive<AppFeature::lockRequested>([](State& s) { s.pendingLockAfterGeneration = true; });

    // A failed generation still sets progress to 1.0, leaves the copy not ready and clears the
    // pending lock.
    app.media->reverser->finishGenerations(false);
    app->receive(AppFeature::reversedVideoGenerationCompleted{false}, [](State& s) {
        s.isGeneratingReversedVideo = false;
        s.reversedVideoProgress = 1.0;
        s.reversedVideoReady = false;
        s.pendingLockAfterGeneration = false;
    });
    // The waiting lock goes ahead without the reversed copy.
    app->receive<AppFeature::lockRequested>([](State& s) {
        s.isLocking = true;
        // The first lock of this store gets ID 1.
        s.lockID = 1;
    });
    app->skipInFlightEffects();
    app->skipReceivedActions();
}

// Fault mended: the listeners waited for the log clean-up and the start-up sleep prevention, so a lock in
// that time had no countdown and no emergency unlock.
TEST(AppFeatureStartup, ListenersDoNotWaitForTheLogCleanUpOrTheSleepPrevention) {
    // Each case names one fake gate; holding it keeps that call waiting until it is released.
    const struct {
        const char* name;
        std::function<FakeGate&(testing::AppFeatureFakes&)> gate;
    } cases[] = {
        {"log clean-up",
         [](testing::AppFeatureFakes& f) -> FakeGate& {
             return f.logFile->cleanupGate;
         }},
        {"sleep prevention",
         [](testing::AppFeatureFakes& f) -> FakeGate& {
             return f.screen->preventSleepGate;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sleep prevention is enabled for the whole app run in both cases, so the sleep-prevention
        // call is always made.
        auto app = testing::makeMediaTestStore({.state = [](State& s) {
            s.settings.sleepPreventionEnabled = true;
            s.settings.sleepPreventionCondition = SleepPreventionCondition::whileAppRunning;
        }});
        FakeGate& gate = c.gate(app.fakes());
        gate.hold();
        app->send(AppFeature::onAppear{}, appeared);
        app->advance(2s);
        app->skipReceivedActions();
        // Exactly one call is stuck behind the gate, yet the tick, the emergency unlock and the
        // unlock request below still arrive.
        ASSERT_EQ(gate.waitingCount(), 1u);

        app->advance(1s);
        app->receive<AppFeature::timerTick>();
        app->notifications()->post(notifications::emergencyUnlockTriggered);
        app->receive<AppFeature::emergencyUnlock>();
        app.fakes().eventTap->emitUnlockRequest();
        app->receive<AppFeature::unlockRequested>();

        // Once released, the held call completes; in either case, sleep prevention ends up active.
        gate.release();
        app->runUntilIdle();
        EXPECT_TRUE(app.fakes().screen->sleepPreventionActive);
        app->skipInFlightEffects();
    }
}

// Fault mended: a second appearance of the menu started a second sequence: two ticks a second, the
// emergency unlock sent twice, the hotkey registered twice.
TEST(AppFeatureStartup, ASecondAppearanceStartsNothing) {
    LogCapture logs;
    auto app = testing::makeMediaTestStore();
    // The second onAppear has no closure: it must change no state and start no effect.
    app->send(AppFeature::onAppear{}, appeared);
    app->send(AppFeature::onAppear{});
    app->advance(2s);
    app->skipReceivedActions();
    // Only one registration, one config push and one clean-up, even after two appearances.
    EXPECT_EQ(app.fakes().hotkey->registrations, 1);
    EXPECT_EQ(app.fakes().eventTap->updateEmergencyConfigCalls, 1);
    EXPECT_EQ(app.fakes().logFile->calls,
              std::vector<FakeLogFile::Operation>{FakeLogFile::Operation::cleanupOldLogs});

    // Each second yields exactly one tick; a second timer would add a tick every second that the
    // test never receives.
    for (int second = 1; second <= 3; ++second) {
        app->advance(1s);
        app->receive<AppFeature::timerTick>();
    }
    app->notifications()->post(notifications::emergencyUnlockTriggered);
    app->receive<AppFeature::emergencyUnlock>();
    app->skipInFlightEffects();
}

// With default settings there is no stored bounce video, so nothing is generated and the first
// tick arrives at 2 s plus 1 s.
TEST(AppFeatureStartup, WithoutAGenerationTheFirstTickComesThreeSecondsAfterAppearing) {
    auto app = testing::makeMediaTestStore();
    app->send(AppFeature::onAppear{}, appeared);
    app->advance(2s);
    app->skipReceivedActions();
    app->advance(999ms);
    app->advance(1ms);
    app->receive<AppFeature::timerTick>();
    EXPECT_FALSE(generates(*app.media->reverser));
    app->skipInFlightEffects();
}

// Fault mended: stored values that load "in range" yet make the emergency hotkey impossible to complete in
// time must not reach the event tap; a reasonable stored configuration does, unchanged.
TEST(AppFeatureStartup, TheEmergencyConfigurationPushedAtStartCanBeCompletedInTime) {
    // Every rejected stored value leads to the whole default config being pushed, not just the one
    // bad field.
    const EmergencyHotkeyConfig defaults = SettingsState{}.emergencyHotkeyConfig();
    const struct {
        const char* name;
        nlohmann::json stored;
        EmergencyHotkeyConfig pushed;
    } cases[] = {
        {"a key code past the table", {{"emergencyHotkeyKeyCode", 5000}}, defaults},
        {"a million presses", {{"emergencyHotkeyPressCount", 1000000}}, defaults},
        {"a millisecond window", {{"emergencyHotkeyTimeWindow", 0.001}}, defaults},
        {"seven presses in ten seconds",
         {{"emergencyHotkeyPressCount", 7},
          {"emergencyHotkeyTimeWindow", 10},
          {"emergencyHotkeyKeyCode", 40}},
         {true, 40, 0x1C0000, 7, 10.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = testing::makeMediaTestStore({.fakes = [&](MediaFakes&, testing::AppFeatureFakes& f) {
            // Raw JSON is written under the settings key, bypassing SettingsState::save, so values
            // the settings UI would not produce can still be loaded.
            f.defaults->set(defaultsKey::settings, c.stored);
        }});
        app->send(AppFeature::onAppear{}, appeared);
        app->advance(2s);
        app->skipReceivedActions();
        EXPECT_EQ(app.fakes().eventTap->emergencyConfig, c.pushed);
        app->skipInFlightEffects();
    }
}

// One reversal scenario. It gives the saved loop type, whether a video file and its reversed copy
// exist, and whether video is enabled. It also holds the state change expected on appearing beyond
// hasAppeared, and whether getReversedVideo must be called.
struct ReversalCase {
    const char* name;
    VideoLoopType loop;
    bool storedVideo;
    bool videoEnabled;
    bool reversedCopyOnDisk;
    std::function<void(State&)> afterAppear;
    bool generates;
};

class AppFeatureStartupReversal : public ::testing::TestWithParam<ReversalCase> {};

TEST_P(AppFeatureStartupReversal, DecidesFromLoopTypePathAndCopyOnDisk) {
    const ReversalCase& c = GetParam();
    auto app = testing::makeMediaTestStore({.fakes = [&c](MediaFakes& media, testing::AppFeatureFakes& f) {
        SettingsState settings;
        settings.videoLoopType = c.loop;
        settings.videoEnabled = c.videoEnabled;
        if (c.storedVideo) {
            const auto video = media.dataFolder() / "lockscreen_background.mp4";
            testing::writeFile(video, "movie");
            settings.backgroundVideoPath = video.string();
            if (c.reversedCopyOnDisk) {
                // The copy goes at the path the reverser's file helper derives from the video,
                // which is where the start-up check looks.
                testing::writeFile(media.reverser->files.reversedVideoURL(video), "reversed");
            }
        }
        settings.save(*f.defaults);
    }});

    app->send(AppFeature::onAppear{}, [&c](State& s) {
        s.hasAppeared = true;
        // An empty afterAppear means hasAppeared is the only change.
        if (c.afterAppear) {
            c.afterAppear(s);
        }
    });
    app->advance(2s);
    app->skipReceivedActions();
    EXPECT_EQ(generates(*app.media->reverser), c.generates);
    app->skipInFlightEffects();
}

// The name lambda gives each case its own name in test output.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureStartupReversal,
    ::testing::Values(
        ReversalCase{"NormalLoopLeavesTheFieldsAlone", VideoLoopType::normal, true, true, false, {}, false},
        ReversalCase{"BounceWithItsCopyOnDiskIsReady", VideoLoopType::bounce, true, true, true,
                     [](State& s) {
                         // With the copy already on disk, start-up marks it ready at once without
                         // generating.
                         s.reversedVideoReady = true;
                         s.reversedVideoProgress = 1.0;
                     },
                     false},
        ReversalCase{
            "BounceWithoutAStoredVideoDecidesNothing", VideoLoopType::bounce, false, false, false, {}, false},
        ReversalCase{"BounceWithoutTheCopyGeneratesEvenWithTheVideoOff", VideoLoopType::bounce, true, false,
                     false, [](State& s) { s.isGeneratingReversedVideo = true; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// started is whether sleep prevention should be active after start-up; fails makes every
// prevention request fail.
struct SleepAtStartCase {
    const char* name;
    bool enabled;
    SleepPreventionCondition condition;
    bool fails;
    bool started;
};

class AppFeatureStartupSleep : public ::testing::TestWithParam<SleepAtStartCase> {};

TEST_P(AppFeatureStartupSleep, StartsOnlyWhileTheAppRunsAndGoesOnWhenItFails) {
    const SleepAtStartCase& c = GetParam();
    LogCapture logs;
    auto app = testing::makeMediaTestStore({.fakes =
                                                [&c](MediaFakes&, testing::AppFeatureFakes& f) {
                                                    if (c.fails) {
                                                        // always makes every preventSleep call fail, not
                                                        // just the first.
                                                        f.screen->preventSleepFailure.always();
                                                    }
                                                },
                                            .state =
                                                [&c](State& s) {
                                                    s.settings.sleepPreventionEnabled = c.enabled;
                                                    s.settings.sleepPreventionCondition = c.condition;
                                                    // The one-hour duration is fixed, so only enabled,
                                                    // condition and failure vary between cases.
                                                    s.settings.sleepPreventionDuration =
                                                        SleepPreventionDuration::hour1;
                                                }});
    app->send(AppFeature::onAppear{}, appeared);
    app->advance(2s);
    app->skipReceivedActions();
    const auto ops = app.fakes().screen->operations();
    // The request is made whenever it should start, including when it then fails; so for the
    // failure case it is asked for but not active.
    const bool asked =
        std::find(ops.begin(), ops.end(), FakeScreen::Operation::preventSleepWithDuration) != ops.end();
    EXPECT_EQ(asked, c.started || c.fails);
    EXPECT_EQ(app.fakes().screen->sleepPreventionActive, c.started);
    // Start-up lines are cleared so the check below sees only what the tick writes.
    logs.clear();

    app->advance(1s);
    app->receive<AppFeature::timerTick>();
    // The tick writes no log line in any case, including after a failed start.
    EXPECT_TRUE(logs.lines().empty()) << logs;
    app->skipInFlightEffects();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureStartupSleep,
    ::testing::Values(
        SleepAtStartCase{"WhileAppRunning", true, SleepPreventionCondition::whileAppRunning, false, true},
        SleepAtStartCase{"WhileScreenLockedIsLeftToTheLock", true,
                         SleepPreventionCondition::whileScreenLocked, false, false},
        SleepAtStartCase{"Disabled", false, SleepPreventionCondition::whileAppRunning, false, false},
        SleepAtStartCase{"AFailureIsSwallowed", true, SleepPreventionCondition::whileAppRunning, true,
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

// Becoming active runs the permission checks straight away, with no two-second wait, and registers
// no hotkey and opens no unlock stream.
TEST(AppFeatureStartup, BecomingActiveRepeatsTheChecksAndStartsNothingElse) {
    auto app = testing::makeMediaTestStore();
    app->send(AppFeature::onAppBecameActive{});
    app->receive<AppFeature::checkPermission>();
    app->receive<AppFeature::validateAllPermissions>([](State& s) { s.isValidatingPermissions = true; });
    app->receive(AppFeature::permissionStatusChanged{true});
    app->receive(AppFeature::permissionsValidationCompleted{true, true}, [](State& s) {
        s.isValidatingPermissions = false;
        s.keychainAccessVerified = true;
        s.touchIDAvailable = true;
        s.permissionsValidated = true;
    });
    EXPECT_FALSE(app.fakes().hotkey->isRegistered());
    EXPECT_FALSE(app.fakes().eventTap->isUnlockRequestStreamOpen());
}

// These compile-time checks fix which actions SendAppAction accepts, so a change to that set fails
// the build.
static_assert(std::is_invocable_v<SendAppAction, AppFeature::lockRequested>);
static_assert(!std::is_invocable_v<SendAppAction, AppFeature::settingsChanged>);
static_assert(!std::is_invocable_v<SendAppAction, AppFeature::videoEnabledToggled>);

TEST(AppFeatureSendAppAction, SendsThePayloadFreeActionToTheStore) {
    testing::AppFeatureFakes fakes;
    auto dependencies = withDependencies(DependencyValues(DependencyContext::test),
                                         [&](DependencyValues& d) { fakes.install(d); });
    State state;
    state.pendingLockAfterGeneration = true;
    // A plain store with a manual executor is used here rather than the test store.
    Store<AppFeature> store(state, AppFeature{}, std::make_shared<ManualExecutor>(), dependencies);

    SendAppAction sendAppAction(store);
    sendAppAction(AppFeature::cancelPendingLock{});
    // The state is checked straight after the call without running the executor, so the action is
    // applied during the call itself.
    EXPECT_FALSE(store.state().pendingLockAfterGeneration);
}

}  // namespace
}  // namespace lumenvale
