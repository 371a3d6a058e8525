/*
 * Tests the presenter that turns the root store's show and hide lock-overlay notifications into
 * calls on a recording overlay manager. A show takes a snapshot of the settings and the cached
 * digests and hands the manager a factory. Each window built from that factory combines the
 * snapshot with the lock times and display switches read from the store at build time. A hide
 * drops the factory, and a second show replaces it with a new snapshot. The window's callbacks
 * send root actions only while the presenter lives, and the snapshot's printed form must leave the
 * digests out.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/LockOverlayPresenter.h"
#include "App/RecordingLockOverlays.h"
#include "App/RootStoreFixture.h"
#include "Services/AppNotifications.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::RecordingLockOverlays;
using testing::RootStoreFixture;

// The moment the lock sequence posts the show notification: digests cached, the lock not yet recorded.
void lockBeingSetUp(AppFeature::State& s) {
    s.hasAccessibilityPermission = true;
    s.hasConfiguredUnlockMethod = true;
    s.isCheckingUnlockMethods = false;
    // A lock in progress with id 1: the _lockCompleted a test below sends carries the same id 1,
    // and that is what records the lock.
    s.isLocking = true;
    s.lockID = 1;
    SettingsState& settings = s.settings;
    settings.unlockMethod = UnlockMethod::password;
    settings.showLockHintText = true;
    // An empty custom hint with showLockHintText on makes the content fall back to the default
    // hint text.
    settings.customLockHintText = "";
    settings.overlayColor = {0.1, 0.2, 0.3, 0.5};
    settings.overlayOpacity = 0.7;
    settings.videoEnabled = true;
    // A path with a space and quotes checks that the path reaches the content unchanged.
    settings.backgroundVideoPath = "/videos/a \"b\".mp4";
    settings.videoDisplayMode = VideoDisplayMode::spanAcrossMonitors;
    settings.videoLoopType = VideoLoopType::bounce;
    settings.videoOpacity = 0.6;
    settings.allowColorOpacityControl = false;
    settings.allowVideoOpacityControl = true;
    // minutes5 is a 300 s span, so before the lock is recorded the end reads now + 300s.
    settings.lockDuration = LockDuration::minutes5;
    settings.showTimer = true;
    settings.showClock = false;
    s.cachedPasswordHash = "password-digest";
    // Only the password digest is cached, so the content's PIN digest stays empty.
    s.cachedPINLength = 6;
}

class LockOverlayPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setCurrentLanguage(AppLanguage::english); }

    // The state is seeded with lockBeingSetUp and the Touch ID default is turned on, which the
    // content reports as isTouchIDEnabled; a fixture without that default reads it as off.
    RootStoreFixture root{lockBeingSetUp, [](testing::AppFeatureFakes& f) {
                              f.defaults->set(defaultsKey::touchIDEnabled, true);
                          }};
    RecordingLockOverlays overlays;
    // Held by pointer so a test can destroy the presenter while the overlays and the factory they
    // keep live on.
    std::unique_ptr<LockOverlayPresenter> presenter =
        std::make_unique<LockOverlayPresenter>(*root.store, overlays);

    void showNotification() { root.notifications->post(notifications::showLockOverlay); }
    void hideNotification() { root.notifications->post(notifications::hideLockOverlay); }
};

TEST_F(LockOverlayPresenterTest, TheFirstWindowsShowTheSnapshotTheCurrentTimeAndTheConfiguredDuration) {
    showNotification();
    ASSERT_EQ(overlays.shows, 1);
    ASSERT_TRUE(overlays.factory);

    const ScreenPlacement primary{0, 2, true, std::nullopt};
    const LockOverlayContent c = overlays.build(primary);
    EXPECT_TRUE(c.isLocked);
    // The state has no lockStartTime yet, so the build falls back to the clock's now.
    EXPECT_EQ(c.lockStartTime, *root.fakes.now) << "the root has not recorded the lock yet";
    EXPECT_EQ(c.lockEndTime, *root.fakes.now + 300s);
    EXPECT_TRUE(c.showTimer);
    EXPECT_FALSE(c.showClock);
    EXPECT_EQ(c.unlockMethod, UnlockMethod::password);
    EXPECT_TRUE(c.isTouchIDEnabled);
    EXPECT_TRUE(c.showHintText);
    EXPECT_EQ(c.customHintText, SettingsState{}.effectiveLockHintText())
        << "an empty hint gives the default text";
    EXPECT_FALSE(c.customHintText.empty());
    EXPECT_EQ(c.overlayColor, (CodableColor{0.1, 0.2, 0.3, 0.5}));
    EXPECT_EQ(c.initialOverlayOpacity, 0.7);
    EXPECT_TRUE(c.videoEnabled);
    EXPECT_EQ(c.backgroundVideoPath, "/videos/a \"b\".mp4");
    EXPECT_EQ(c.videoDisplayMode, VideoDisplayMode::spanAcrossMonitors);
    EXPECT_EQ(c.videoLoopType, VideoLoopType::bounce);
    EXPECT_EQ(c.initialVideoOpacity, 0.6);
    EXPECT_FALSE(c.allowColorOpacityControl);
    EXPECT_TRUE(c.allowVideoOpacityControl);
    EXPECT_FALSE(c.cachedPINHash.has_value());
    EXPECT_TRUE(c.cachedPasswordHash == std::optional<std::string>("password-digest"));
    EXPECT_EQ(c.cachedPINLength, 6);
    EXPECT_EQ(c.placement, primary);
    EXPECT_EQ(c.idleTimeout, 5.0);
    // All three callbacks must be set; what each one sends is checked in a separate test.
    EXPECT_TRUE(c.onUnlockSuccess && c.onColorOpacityChanged && c.onVideoOpacityChanged);
}

TEST_F(LockOverlayPresenterTest, RecreatedWindowsKeepTheSnapshotButReadTheLockAndSwitchesAgain) {
    showNotification();
    const auto shownAt = *root.fakes.now;

    *root.fakes.now += 2s;
    root.store->send(AppFeature::_lockCompleted{Result<void, SequenceError>::success(), 1});
    ASSERT_TRUE(root.store->state().isLocked);
    const auto recordedStart = *root.store->state().lockStartTime;
    root.store->send(AppFeature::timerTick{});
    ASSERT_EQ(root.store->state().remainingTime, 299.0);
    SettingsState changed = root.store->state().settings;
    changed.showTimer = false;
    changed.showClock = true;
    changed.videoOpacity = 0.2;
    changed.overlayOpacity = 0.3;
    changed.unlockMethod = UnlockMethod::pin;
    root.store->send(AppFeature::settingsChanged{changed});
    *root.fakes.now += 60s;

    // Placement index 1 and not primary, so the placement is seen to come from the build argument.
    const LockOverlayContent c = overlays.build({1, 2, false, std::nullopt});
    EXPECT_EQ(overlays.shows, 1) << "a re-created window comes from the same factory";
    EXPECT_NE(recordedStart, shownAt);
    EXPECT_EQ(c.lockStartTime, recordedStart);
    EXPECT_EQ(c.lockEndTime, recordedStart + 300s) << "the end stays where the lock's start put it";
    // showTimer and showClock are read from the store at build time, while the opacities and the
    // unlock method keep their snapshot values.
    EXPECT_FALSE(c.showTimer);
    EXPECT_TRUE(c.showClock);
    EXPECT_EQ(c.initialVideoOpacity, 0.6)
        << "settings changed during the lock do not reach re-created windows";
    EXPECT_EQ(c.initialOverlayOpacity, 0.7);
    EXPECT_EQ(c.unlockMethod, UnlockMethod::password);
    EXPECT_FALSE(c.placement.isPrimaryScreen);
}

TEST_F(LockOverlayPresenterTest, AShowWhileOverlaysAreUpReplacesThemWithANewSnapshot) {
    showNotification();
    // The action changes the stored video opacity after the snapshot was taken, so the open
    // factory still builds with 0.6.
    root.store->send(AppFeature::lockScreenVideoOpacityChanged{0.3});
    EXPECT_EQ(overlays.build({}).initialVideoOpacity, 0.6);

    // A second show without a hide counts as a new show and snapshots the changed opacity, 0.3.
    showNotification();
    EXPECT_EQ(overlays.shows, 2);
    EXPECT_EQ(overlays.build({}).initialVideoOpacity, 0.3);

    hideNotification();
    EXPECT_EQ(overlays.hides, 1);
    EXPECT_FALSE(overlays.factory) << "the hide drops the factory and its snapshot";
}

TEST(LockOverlayPresenter, AHideWithoutAShowOnlyAsksTheManagerToCloseNothing) {
    RootStoreFixture root;
    RecordingLockOverlays overlays;
    LockOverlayPresenter presenter(*root.store, overlays);
    // The hide is passed on even with nothing shown, and it sends no action to the store.
    root.notifications->post(notifications::hideLockOverlay);
    EXPECT_EQ(overlays.hides, 1);
    EXPECT_EQ(overlays.shows, 0);
    EXPECT_TRUE(root.reduced.empty());
}

TEST(LockOverlayPresenter, TheEndBeforeTheRootRecordsTheLockIsTheConfiguredDurationFromNow) {
    // never has no end; every other duration maps to its length in seconds, e.g. hours1 gives an
    // end of now + 3600s.
    const std::pair<LockDuration, std::optional<double>> cases[] = {
        {LockDuration::never, std::nullopt}, {LockDuration::minute1, 60.0},
        {LockDuration::minutes5, 300.0},     {LockDuration::minutes10, 600.0},
        {LockDuration::minutes30, 1800.0},   {LockDuration::hours1, 3600.0},
        {LockDuration::hours2, 7200.0},
    };
    for (const auto& [duration, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(duration));
        RootStoreFixture root(
            [duration = duration](AppFeature::State& s) { s.settings.lockDuration = duration; });
        RecordingLockOverlays overlays;
        LockOverlayPresenter presenter(*root.store, overlays);
        root.notifications->post(notifications::showLockOverlay);
        const auto end = overlays.build({}).lockEndTime;
        ASSERT_EQ(end.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(*end - *root.fakes.now, std::chrono::seconds(static_cast<int>(*expected)));
        }
    }
}

TEST(LockOverlayPresenter, AMissingFingerprintSwitchAndAnUnsetVideoPathReadAsOffAndNone) {
    RootStoreFixture root([](AppFeature::State& s) {
        // The video switch stays on with no path: the content keeps it on and simply has no path.
        s.settings.videoEnabled = true;
        s.settings.backgroundVideoPath.reset();
        s.settings.customLockHintText = "Back at 3";
    });
    RecordingLockOverlays overlays;
    LockOverlayPresenter presenter(*root.store, overlays);
    root.notifications->post(notifications::showLockOverlay);
    const LockOverlayContent c = overlays.build({});
    // This fixture sets no Touch ID default, so the content reads it as off.
    EXPECT_FALSE(c.isTouchIDEnabled);
    EXPECT_TRUE(c.videoEnabled);
    EXPECT_FALSE(c.backgroundVideoPath.has_value());
    EXPECT_EQ(c.customHintText, "Back at 3");
}

TEST_F(LockOverlayPresenterTest, TheOverlaysCallbacksSendRootActions) {
    showNotification();
    const LockOverlayContent c = overlays.build({});
    // Clearing first leaves only the actions the callbacks send, in the order they are called.
    root.reduced.clear();
    c.onColorOpacityChanged(0.4);
    c.onVideoOpacityChanged(0.25);
    c.onUnlockSuccess();
    ASSERT_EQ(root.reduced.size(), 3u);
    EXPECT_EQ(root.reduced[0], AppFeature::Action(AppFeature::lockScreenColorOpacityChanged{0.4}));
    EXPECT_EQ(root.reduced[1], AppFeature::Action(AppFeature::lockScreenVideoOpacityChanged{0.25}));
    EXPECT_EQ(root.reduced[2], AppFeature::Action(AppFeature::unlockSucceeded{}));
}

TEST_F(LockOverlayPresenterTest, AFactoryKeptAfterThePresenterIsGoneReachesNoStore) {
    showNotification();
    // Destroying the presenter leaves the factory held by the recording manager.
    presenter.reset();
    root.reduced.clear();
    const LockOverlayContent c = overlays.build({});
    // The callback runs without reaching the store, while the build itself still works from the
    // snapshot.
    c.onUnlockSuccess();
    EXPECT_TRUE(root.reduced.empty());
    EXPECT_EQ(c.initialVideoOpacity, 0.6) << "the snapshot still builds the window";
}

TEST(LockOverlayPresenter, BeforeShowRunsFirstThenTheSnapshotIsTaken) {
    RootStoreFixture root;
    RecordingLockOverlays overlays;
    std::vector<std::string> order;
    // onShow marks the moment the show reaches the manager.
    overlays.onShow = [&] {
        order.push_back("show");
    };
    // The third argument runs on each show before the overlays are shown.
    LockOverlayPresenter presenter(*root.store, overlays, [&] { order.push_back("before"); });
    root.notifications->post(notifications::showLockOverlay);
    EXPECT_EQ(order, (std::vector<std::string>{"before", "show"}));
}

TEST(LockOverlaySnapshot, NeverPrintsADigest) {
    LockOverlaySnapshot snapshot;
    // Any run of four of these characters in the printed text would mean a digest was printed.
    snapshot.cachedPINHash = std::string(64, 'e');
    snapshot.cachedPasswordHash = std::string(64, 'f');
    const std::string printed = ::testing::PrintToString(snapshot);
    EXPECT_EQ(printed.find("eeee"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("ffff"), std::string::npos) << printed;
}

}  // namespace
}  // namespace lumenvale
