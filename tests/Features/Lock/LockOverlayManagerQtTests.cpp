/*
 * Tests LockOverlayManager against a FakeOverlayPlatform that records every window action in a
 * journal, using a TestClock on a ManualExecutor for virtual time. Showing first takes the input
 * and puts an opening cover on each screen. It then makes one overlay per screen from the content
 * factory, gives the main screen's overlay the key, closes the covers and starts observing wake,
 * system unlock, screen changes and window loss. These events schedule recreations, limited to one
 * per two seconds and held back while a biometric prompt is in flight. Bare screen areas are
 * covered until a recreation replaces the covers. The last suites check the pure helpers
 * computeScreenSpanInfo and uncoveredAreas.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Features/Lock/Fakes/FakeOverlayPlatform.h"
#include "Features/Lock/LockOverlayManager.h"
#include "Features/Lock/ScreenGeometry.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/TestClock.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::LogCapture;
using Line = LogCapture::Line;
using Window = FakeOverlayPlatform::Window;

// Every content carries this overlay colour, and covers for new screens are expected to show it.
const CodableColor kColor{0.1, 0.2, 0.3, 1.0};

// A manager over fake screens and windows, on virtual time. The factory stamps each content with the
// colour and counts its calls.
struct ManagerFixture {
    // Starts with the fake's two screens and marks screen ID 1, the first, as main.
    ManagerFixture() { platform->screenList = FakeOverlayPlatform::twoScreens(), platform->mainScreenID = 1; }

    // The factory passed to showLockScreen. It records each placement it is asked for, in order,
    // so tests can compare it with what each window and cover received.
    LockOverlayContentFactory factory() {
        return [this](const ScreenPlacement& placement) {
            ++factoryCalls;
            placements.push_back(placement);
            LockOverlayContent content;
            content.overlayColor = kColor;
            return content;
        };
    }
    void show() { manager.showLockScreen(factory()); }
    // Overlays made so far, over every creation.
    int overlaysMade() const {
        // Counts every overlay window made so far, open or closed, skipping covers: 2 after one
        // show, 4 after one recreation.
        int made = 0;
        for (const auto& window : platform->windows) {
            made += window->isCover ? 0 : 1;
        }
        return made;
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(executor);
    std::shared_ptr<FakeOverlayPlatform> platform = std::make_shared<FakeOverlayPlatform>();
    // Declared after the platform and clock it takes, so both exist when it is built.
    LockOverlayManager manager{platform, clock};
    int factoryCalls = 0;
    std::vector<ScreenPlacement> placements;
};

TEST(LockOverlayManager, ShowsOneWindowPerScreenWithThePrimaryKeyAndTellsTheInputCapture) {
    ManagerFixture f;
    // With main ID 2, the second screen's overlay must get the key and be the primary placement.
    f.platform->mainScreenID = 2;  // the main screen is the second in the list
    f.show();

    ASSERT_EQ(f.platform->openOverlays().size(), 2u);
    // The journal fixes the order: input first, covers up before any overlay, the key after both
    // overlays are in front, then the screen count, the covers closing, visibility, activation and
    // the four observers.
    EXPECT_THAT(
        f.platform->journal,
        ElementsAre("hold input",
                    // the lock's colour on every screen before any overlay is made, gone once all are up
                    "opening cover 0 made", "opening cover 0 front", "opening cover 1 made",
                    "opening cover 1 front", "overlay 0 made", "overlay 0 front", "overlay 1 made",
                    "overlay 1 front", "overlay 1 key", "count 2", "opening cover 0 closed",
                    "opening cover 1 closed", "visible true", "activate", "observe wake",
                    "observe systemUnlock", "observe screenChanges", "observe windowLoss"));
    EXPECT_TRUE(f.platform->inputHeld) << "taken before the first window was made";
    ASSERT_EQ(f.platform->openingCovers.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(f.platform->openingCovers[i]->frame, f.platform->screenList[i].frame);
        EXPECT_EQ(f.platform->openingCovers[i]->content->placement, f.placements[i])
            << "the cover shows what its screen's overlay opens with";
    }
    EXPECT_EQ(f.factoryCalls, 2) << "one content per screen serves its cover and its overlay";
    ASSERT_EQ(f.placements.size(), 2u);
    EXPECT_EQ(f.placements[0].screenIndex, 0);
    EXPECT_EQ(f.placements[1].screenIndex, 1);
    EXPECT_EQ(f.placements[1].totalScreens, 2);
    EXPECT_FALSE(f.placements[0].isPrimaryScreen);
    EXPECT_TRUE(f.placements[1].isPrimaryScreen);
    ASSERT_TRUE(f.placements[1].screenSpanInfo.has_value());
    // The second screen sits 1920 along the span, the first screen's width.
    EXPECT_EQ(f.placements[1].screenSpanInfo->relativeX, 1920);
    EXPECT_EQ(f.platform->keyWindow, f.platform->windows[1]);
    EXPECT_EQ(f.platform->windows[1]->content->placement, f.placements[1]);
    EXPECT_EQ(f.platform->windows[0]->creation, OverlayCreation::firstOfLock);
    EXPECT_TRUE(f.manager.isShowing());
    EXPECT_EQ(f.platform->overlayScreenCount, 2);
    EXPECT_TRUE(f.platform->overlayVisible);
}

// While another program holds the keyboard or the pointer, no window of the lock maps; they come once the
// input is ours, and not at all when the lock screen was hidden meanwhile.
TEST(LockOverlayManager, NoWindowMapsBeforeTheInputIsHeld) {
    ManagerFixture f;
    f.platform->inputAvailable = false;
    f.show();
    EXPECT_THAT(f.platform->journal, ElementsAre("hold input"));
    EXPECT_FALSE(f.manager.isShowing());
    // Granting input later brings up both overlays, and "input held" is logged straight after
    // "hold input".
    f.platform->grantInput();
    EXPECT_EQ(f.platform->openOverlays().size(), 2u);
    EXPECT_EQ(f.platform->journal.at(1), "input held");
    EXPECT_TRUE(f.manager.isShowing());

    // A hide while the input is still pending: the grant that comes after it must make nothing.
    f.manager.hideAllOverlays();
    f.platform->inputAvailable = false;
    f.show();
    f.manager.hideAllOverlays();
    f.platform->grantInput();
    EXPECT_TRUE(f.platform->openOverlays().empty());
    EXPECT_FALSE(f.manager.isShowing());
}

TEST(LockOverlayManager, WithoutAMainScreenTheFirstScreenIsPrimary) {
    ManagerFixture f;
    f.platform->mainScreenID.reset();
    f.show();
    EXPECT_TRUE(f.placements[0].isPrimaryScreen);
    EXPECT_EQ(f.platform->keyWindow, f.platform->windows[0]);
}

TEST(LockOverlayManager, ShowingAgainReplacesTheWindowsAndHidingClosesEverything) {
    ManagerFixture f;
    f.show();
    f.platform->journal.clear();
    // Showing again makes overlays 2 and 3 and closes 0 and 1. The new windows are in front before
    // any old one closes.
    f.show();
    EXPECT_THAT(f.platform->journal, ::testing::IsSupersetOf({"overlay 2 key", "overlay 3 front",
                                                              "overlay 0 closed", "overlay 1 closed"}));
    const auto& journal = f.platform->journal;
    EXPECT_LT(std::find(journal.begin(), journal.end(), "overlay 3 front"),
              std::find(journal.begin(), journal.end(), "overlay 0 closed"))
        << "the new windows go up before the old ones go";
    // Four overlays were made over the two showings, and only the two new ones are open.
    EXPECT_EQ(f.overlaysMade(), 4);
    EXPECT_EQ(f.platform->openOverlays().size(), 2u);
    EXPECT_EQ(f.platform->windows[2]->creation, OverlayCreation::firstOfLock)
        << "a new showing is a new lock";

    f.platform->journal.clear();
    f.manager.hideAllOverlays();
    // Hiding sets the windows invisible, closes each overlay, sets the count to 0, releases the
    // input and stops every observer.
    EXPECT_THAT(f.platform->journal, ElementsAre("visible false", "overlay 2 closed", "overlay 3 closed",
                                                 "count 0", "release input"));
    EXPECT_FALSE(f.platform->inputHeld);
    EXPECT_FALSE(f.manager.isShowing());
    EXPECT_FALSE(f.platform->isObservingWake());
    EXPECT_FALSE(f.platform->isObservingSystemUnlock());
    EXPECT_FALSE(f.platform->isObservingScreenChanges());

    LogCapture logs;
    // With nothing showing, a recreation only logs a warning.
    f.manager.recreateOverlays();
    EXPECT_THAT(logs.lines(),
                ElementsAre(Line{FileLogLevel::warning,
                                 "Cannot recreate overlays - not showing or no content factory"}));
}

TEST(LockOverlayManager, HidingWhenNothingIsShownStillMakesOutstandingTokensStale) {
    ManagerFixture f;
    // Hiding raises authGeneration by one even when nothing is shown, so tokens handed out before
    // it stop matching.
    const auto before = f.manager.authGeneration();
    f.manager.hideAllOverlays();
    EXPECT_EQ(f.manager.authGeneration(), before + 1);
    EXPECT_FALSE(f.manager.isShowing());
    EXPECT_TRUE(f.platform->openOverlays().empty());
}

TEST(LockOverlayManager, CreationProblemsAreLoggedAndLeaveTheCountAlone) {
    LogCapture logs;
    ManagerFixture f;
    // createOverlays before any show has no factory and only warns. A show with no screens logs an
    // error. Neither sets a screen count.
    f.manager.createOverlays(OverlayCreation::firstOfLock);
    f.platform->screenList.clear();
    f.show();
    EXPECT_EQ(f.platform->overlayScreenCount, 0);
    EXPECT_THAT(logs.lines(),
                ElementsAre(Line{FileLogLevel::warning, "Cannot create overlays - no content factory"},
                            Line{FileLogLevel::error, "No screens found - cannot create overlay"}));
    EXPECT_THAT(f.platform->journal, ::testing::Not(::testing::Contains("count 2")));
}

TEST(LockOverlayManager, AWakeAndAScreenChangeASecondLaterRecreateOnceAtTwoAndAHalfSeconds) {
    LogCapture logs;
    ManagerFixture f;
    f.show();
    f.platform->keyWindow.reset();

    // The wake at 0 s schedules a restoration for 3.0 s. The screen change at 1 s schedules one
    // for 1+1.5 = 2.5 s, which runs first.
    f.platform->emitWake();
    f.clock->advance(1s);
    f.platform->emitScreenChange();
    f.clock->advance(1499ms);
    EXPECT_EQ(f.overlaysMade(), 2) << "nothing before 2.5 s";
    f.clock->advance(1ms);
    EXPECT_EQ(f.overlaysMade(), 4) << "the screen change's recreation at 2.5 s";
    EXPECT_EQ(f.platform->windows[2]->creation, OverlayCreation::recreation);
    EXPECT_NE(f.platform->keyWindow, nullptr) << "the wake restored the focus at 2.5 s";
    // At 3.0 s only 0.5 s has passed since the last recreation, under the two-second limit, so the
    // wake's run makes nothing.
    f.clock->advance(10s);
    EXPECT_EQ(f.overlaysMade(), 4) << "the wake's recreation at 3.0 s comes too soon after";
    EXPECT_TRUE(f.platform->overlayVisible);
    EXPECT_THAT(
        logs.lines(),
        ElementsAre(Line{FileLogLevel::warning, "System woke from sleep - scheduling overlay restoration..."},
                    Line{FileLogLevel::warning,
                         "Screen configuration changed while locked - scheduling overlay recreation..."}));
}

TEST(LockOverlayManager, ARequestInsideTheTwoSecondsWaitsForTheirEndAndOneRecreationAnswersAll) {
    ManagerFixture f;
    f.show();
    // The first recreation runs at once at 0 s. Requests at 0.5 s and 1.5 s fall inside its two
    // seconds and merge into one run at 2.0 s.
    f.manager.recreateOverlays();
    EXPECT_EQ(f.overlaysMade(), 4);
    f.clock->advance(500ms);
    f.manager.recreateOverlays();
    f.clock->advance(1s);
    f.manager.recreateOverlays();
    f.clock->advance(499ms);
    EXPECT_EQ(f.overlaysMade(), 4) << "nothing inside the two seconds";
    f.clock->advance(1ms);
    EXPECT_EQ(f.overlaysMade(), 6) << "once, at their end";
    f.clock->advance(10s);
    EXPECT_EQ(f.overlaysMade(), 6);
}

TEST(LockOverlayManager, AScreenChangeSoonAfterARecreationIsShownAtTheEndOfTheTwoSeconds) {
    ManagerFixture f;
    f.show();
    // Recreation at 0 s, then at 0.5 s a third screen appears. It is covered at once, and its
    // overlay is checked only once 2.0 s have passed.
    f.manager.recreateOverlays();
    f.clock->advance(500ms);
    f.platform->screenList.push_back(OverlayScreen{3, {4480, 0, 1280, 1024}});
    f.platform->emitScreenChange();
    ASSERT_EQ(f.platform->openCovers().size(), 1u) << "covered at once";
    f.clock->advance(1500ms);  // the change's own recreation would come at 2.0 s: too soon
    f.clock->advance(1ms);
    ASSERT_EQ(f.platform->openOverlays().size(), 3u) << "the new monitor got its overlay";
    EXPECT_TRUE(f.platform->openCovers().empty());
}

TEST(LockOverlayManager, ARecreationPutsTheNewWindowsUpBeforeTheOldOnesGo) {
    ManagerFixture f;
    f.show();
    f.platform->journal.clear();
    // During a recreation, the new key window and front windows appear in the journal before any
    // old overlay closes, and the count stays 2.
    f.manager.recreateOverlays();
    const auto& journal = f.platform->journal;
    const auto position = [&](const char* entry) {
        return std::find(journal.begin(), journal.end(), entry);
    };
    ASSERT_NE(position("overlay 0 closed"), journal.end());
    EXPECT_LT(position("overlay 2 key"), position("overlay 0 closed")) << ::testing::PrintToString(journal);
    EXPECT_LT(position("overlay 3 front"), position("overlay 0 closed")) << ::testing::PrintToString(journal);
    EXPECT_EQ(f.platform->overlayScreenCount, 2);
}

TEST(LockOverlayManager, TheSystemLockScreenGoingAwayRestoresFocusAtOnceAndRecreatesHalfASecondLater) {
    ManagerFixture f;
    f.show();
    f.platform->keyWindow.reset();
    // A system unlock refocuses at once on the main (first) screen's overlay and schedules a
    // recreation 500 ms later.
    f.platform->emitSystemUnlock();
    EXPECT_EQ(f.platform->keyWindow, f.platform->windows[0]);
    f.clock->advance(499ms);
    EXPECT_EQ(f.overlaysMade(), 2);
    f.clock->advance(1ms);
    EXPECT_EQ(f.overlaysMade(), 4);
}

TEST(LockOverlayManager, ARecreationThatFindsNoScreenStillCountsForTheDebounce) {
    LogCapture logs;
    ManagerFixture f;
    f.show();
    const auto screens = f.platform->screenList;
    f.platform->screenList.clear();
    // The recreation with no screens logs an error and keeps the old overlays. It still counts as
    // a run, so the one a second later is held back by the limit.
    f.manager.recreateOverlays();
    f.platform->screenList = screens;
    f.clock->advance(1s);
    f.manager.recreateOverlays();
    EXPECT_EQ(f.overlaysMade(), 2);
    EXPECT_EQ(f.platform->openOverlays().size(), 2u) << "the old windows stay when there is no screen";
    EXPECT_THAT(logs.lines(),
                ElementsAre(Line{FileLogLevel::error, "No screens available for overlay recreation"}));
}

TEST(LockOverlayManager, EventsAfterHidingDoNothing) {
    ManagerFixture f;
    f.show();
    f.platform->emitScreenChange();  // scheduled while shown
    f.manager.hideAllOverlays();
    LogCapture logs;
    // Logs are captured only from here, so the single warning comes from the step deferred before
    // the hide.
    f.clock->advance(5s);
    EXPECT_EQ(f.overlaysMade(), 2);
    EXPECT_THAT(logs.lines(),
                ElementsAre(Line{FileLogLevel::warning,
                                 "Cannot recreate overlays - not showing or no content factory"}))
        << "a deferred step does not test the showing again, the recreation does";
    EXPECT_TRUE(f.platform->openCovers().empty());
}

TEST(LockOverlayManagerBiometrics, AChangeDuringAPromptWaitsForItsEndAndThenRecreatesAtOnce) {
    ManagerFixture f;
    f.show();
    f.manager.recreateOverlays();  // a recreation just ran
    // The prompt begins right after a recreation. The screen change's recreation then stays
    // pending through the prompt instead of running.
    const auto token = f.manager.beginBiometricAuth();
    EXPECT_TRUE(f.manager.isBiometricAuthInFlight());
    f.platform->emitScreenChange();
    f.clock->advance(1500ms);
    EXPECT_EQ(f.overlaysMade(), 4);
    EXPECT_TRUE(f.manager.pendingRecreate());

    f.platform->keyWindow.reset();
    f.manager.restoreFocus();
    EXPECT_EQ(f.platform->keyWindow, nullptr) << "no refocusing under the prompt";

    // Ending the prompt with its own token runs the pending recreation at once, without waiting
    // out the two seconds.
    f.manager.endBiometricAuth(token);
    EXPECT_FALSE(f.manager.isBiometricAuthInFlight());
    EXPECT_FALSE(f.manager.pendingRecreate());
    EXPECT_EQ(f.overlaysMade(), 6) << "at once, though the last recreation was less than 2 s ago";
}

TEST(LockOverlayManagerBiometrics, AStaleTokenNeitherClearsTheNewerPromptNorRunsItsRecreation) {
    ManagerFixture f;
    f.show();
    const auto first = f.manager.beginBiometricAuth();
    // The second begin replaces the first. Ending the first token leaves the prompt in flight and
    // the recreation pending; only the second token's end runs it.
    const auto second = f.manager.beginBiometricAuth();
    f.manager.recreateOverlays();
    f.manager.endBiometricAuth(first);
    EXPECT_TRUE(f.manager.isBiometricAuthInFlight());
    EXPECT_TRUE(f.manager.pendingRecreate());
    EXPECT_EQ(f.overlaysMade(), 2);
    f.manager.endBiometricAuth(second);
    EXPECT_EQ(f.overlaysMade(), 4);
}

TEST(LockOverlayManagerBiometrics, HidingOrShowingEndsThePromptAndItsLaterEndIsIgnored) {
    ManagerFixture f;
    f.show();
    auto token = f.manager.beginBiometricAuth();
    f.manager.recreateOverlays();
    // Hiding clears the prompt and its pending recreation, so the later end with the old token
    // makes nothing.
    f.manager.hideAllOverlays();
    EXPECT_FALSE(f.manager.isBiometricAuthInFlight());
    EXPECT_FALSE(f.manager.pendingRecreate());
    f.manager.endBiometricAuth(token);
    EXPECT_EQ(f.overlaysMade(), 2);

    f.show();
    token = f.manager.beginBiometricAuth();
    // Showing again also clears a prompt in flight, and its token's later end makes no overlay.
    f.show();
    EXPECT_FALSE(f.manager.isBiometricAuthInFlight());
    const int made = f.overlaysMade();
    f.manager.endBiometricAuth(token);
    EXPECT_EQ(f.overlaysMade(), made);
}

TEST(LockOverlayManagerFocus, RestoreFocusPicksTheWindowOfTheMainScreenElseTheFirst) {
    ManagerFixture f;
    // Focus goes to the overlay whose frame matches the main screen's. When no frame matches, or
    // there is no main screen, it falls back to the first overlay.
    f.platform->mainScreenID = 2;
    f.show();
    f.platform->keyWindow.reset();
    f.manager.restoreFocus();
    EXPECT_EQ(f.platform->keyWindow, f.platform->windows[1]);

    // The main screen grew and the windows were not made again yet: no window has its size.
    f.platform->screenList[1].frame = {1920, 0, 3840, 2160};
    f.manager.restoreFocus();
    EXPECT_EQ(f.platform->keyWindow, f.platform->windows[0]);

    f.platform->mainScreenID.reset();
    f.platform->keyWindow.reset();
    f.manager.restoreFocus();
    EXPECT_EQ(f.platform->keyWindow, f.platform->windows[0]);
}

TEST(LockOverlayManagerFocus, RestoreFocusDoesNothingWhileHidden) {
    ManagerFixture f;
    // With nothing shown, restoring focus activates nothing.
    f.manager.restoreFocus();
    EXPECT_EQ(f.platform->activations, 0);
}

TEST(LockOverlayManagerCover, AScreenAddedWhileLockedIsCoveredAtOnceAndTheRecreationReplacesTheCover) {
    ManagerFixture f;
    f.show();
    // A third screen to the right of the others gets a cover in the overlay colour at once. 1.5 s
    // later the recreation gives it an overlay and the cover closes.
    f.platform->screenList.push_back(OverlayScreen{3, {4480, 0, 1280, 1024}});
    f.platform->emitScreenChange();

    const auto covers = f.platform->openCovers();
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0]->frame, (ScreenRect{4480, 0, 1280, 1024}));
    EXPECT_EQ(covers[0]->color, kColor);

    f.clock->advance(1500ms);
    EXPECT_TRUE(f.platform->openCovers().empty());
    ASSERT_EQ(f.platform->openOverlays().size(), 3u);
    EXPECT_EQ(f.platform->openOverlays()[2]->frame, (ScreenRect{4480, 0, 1280, 1024}));
}

TEST(LockOverlayManagerCover, AGrownScreenGetsACoverForItsNewPartOnlyAndARemovedOneNone) {
    ManagerFixture f;
    f.show();
    // Screen 0 grew from 1080 to 1200 rows, so only the new strip from y 1080 to 1200 is covered.
    // The removed screen needs no cover.
    f.platform->screenList[0].frame = {0, 0, 1920, 1200};  // taller
    f.platform->screenList.pop_back();                     // the second screen went away
    f.platform->emitScreenChange();
    const auto covers = f.platform->openCovers();
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0]->frame, (ScreenRect{0, 1080, 1920, 120}));

    // A second change before the recreation adds only what is still bare.
    f.platform->screenList.push_back(OverlayScreen{2, {1920, 0, 2560, 1440}});
    // Screen 2 returns with the frame its old overlay still covers, so only the new screen at -800
    // gets the second cover.
    f.platform->screenList.push_back(OverlayScreen{3, {-800, 0, 800, 600}});
    f.platform->emitScreenChange();
    ASSERT_EQ(f.platform->openCovers().size(), 2u);
    EXPECT_EQ(f.platform->openCovers()[1]->frame, (ScreenRect{-800, 0, 800, 600}));

    // Hiding closes the covers as well as the overlays.
    f.manager.hideAllOverlays();
    EXPECT_TRUE(f.platform->openCovers().empty());
}

TEST(LockOverlayManagerCover, CoversStayWhileAPromptDefersTheRecreation) {
    ManagerFixture f;
    f.show();
    // Covers stay for the whole prompt, even past the two seconds. Ending the prompt recreates and
    // closes them.
    const auto token = f.manager.beginBiometricAuth();
    f.platform->screenList.push_back(OverlayScreen{3, {4480, 0, 1280, 1024}});
    f.platform->emitScreenChange();
    f.clock->advance(5s);
    EXPECT_EQ(f.platform->openCovers().size(), 1u);
    f.manager.endBiometricAuth(token);
    EXPECT_TRUE(f.platform->openCovers().empty());
    EXPECT_EQ(f.platform->openOverlays().size(), 3u);
}

TEST(LockOverlayManagerCover, WhatNoScreenClaimsIsCoveredAtEveryCreation) {
    ManagerFixture f;
    // unclaimed lists areas of the display that no screen owns, and each gets a cover at show
    // time.
    f.platform->unclaimed = {{0, 1080, 1920, 360}};
    f.show();
    ASSERT_EQ(f.platform->openCovers().size(), 1u);
    EXPECT_EQ(f.platform->openCovers()[0]->frame, (ScreenRect{0, 1080, 1920, 360}));

    // A monitor taken away while the display keeps its size: its place stays covered.
    f.platform->unclaimed.push_back(f.platform->screenList[1].frame);
    f.platform->screenList.pop_back();
    f.platform->emitScreenChange();
    // After the recreation one overlay remains, and both unclaimed areas, including the removed
    // monitor's place, are covered.
    f.clock->advance(1500ms);
    ASSERT_EQ(f.platform->openOverlays().size(), 1u);
    std::vector<ScreenRect> covered;
    for (const auto& cover : f.platform->openCovers()) {
        covered.push_back(cover->frame);
    }
    EXPECT_THAT(covered, ::testing::UnorderedElementsAre(ScreenRect{0, 1080, 1920, 360},
                                                         ScreenRect{1920, 0, 2560, 1440}));
}

TEST(LockOverlayManagerCover, AWindowAnotherProgramDestroysIsCoveredAtOnceAndMadeAgain) {
    LogCapture logs;
    ManagerFixture f;
    f.show();
    f.platform->journal.clear();
    // Losing window 1, the second screen's overlay, puts a cover over its frame first. A full
    // recreation then makes two new overlays and closes the old windows and the cover.
    f.platform->emitWindowLoss(1);
    EXPECT_THAT(f.platform->journal,
                ::testing::ElementsAreArray(std::vector<std::string>{
                    "cover 2 made", "cover 2 front",  // its place, at once
                    "visible false", "overlay 3 made", "overlay 3 front", "overlay 3 key", "overlay 4 made",
                    "overlay 4 front", "count 2", "overlay 0 closed", "overlay 1 closed", "cover 2 closed",
                    "activate", "visible true"}));
    EXPECT_EQ(f.platform->windows[2]->frame, (ScreenRect{1920, 0, 2560, 1440}));

    // Again at once: the recreation waits for the two seconds, the cover does not.
    f.platform->emitWindowLoss(4);
    ASSERT_EQ(f.platform->openCovers().size(), 1u);
    // Losing that cover too makes a replacement over the same frame.
    f.platform->emitWindowLoss(f.platform->openCovers()[0]->serial);
    ASSERT_EQ(f.platform->openCovers().size(), 1u) << "a lost cover is replaced";
    EXPECT_EQ(f.platform->openCovers()[0]->frame, (ScreenRect{1920, 0, 2560, 1440}));
    // After 2 s one recreation brings the count of overlays made to 6 and closes the cover. The
    // whole episode logs a single warning.
    f.clock->advance(2s);
    EXPECT_EQ(f.overlaysMade(), 6);
    EXPECT_TRUE(f.platform->openCovers().empty());
    EXPECT_THAT(logs.lines(),
                ElementsAre(Line{FileLogLevel::warning,
                                 "Lock screen window destroyed by another program - covering its "
                                 "place and making it again"}))
        << "one line for the episode";
}

// Input frames and the expected span info for each: the frame, its x and y within the bounding
// box, and the box's width and height.
struct SpanCase {
    const char* name;
    std::vector<ScreenRect> frames;
    std::vector<ScreenSpanInfo> expected;
};

class ScreenSpan : public ::testing::TestWithParam<SpanCase> {};

// In SecondLeftAndLower the box runs from x -1280 to 1920 (width 3200) and from y -200 to 1080
// (height 1280). The first screen therefore sits at 0+1280 = 1280 and 0+200 = 200.
TEST_P(ScreenSpan, PlacesEachScreenInTheBoundingBoxFromItsBottomLeft) {
    EXPECT_EQ(computeScreenSpanInfo(GetParam().frames), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenSpan,
    ::testing::Values(
        SpanCase{"None", {}, {}},
        SpanCase{"One", {{0, 0, 1920, 1080}}, {{{0, 0, 1920, 1080}, 0, 0, 1920, 1080}}},
        SpanCase{"SideBySide",
                 {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}},
                 {{{0, 0, 1920, 1080}, 0, 0, 4480, 1440}, {{1920, 0, 2560, 1440}, 1920, 0, 4480, 1440}}},
        SpanCase{"SecondBelow",
                 {{0, 0, 1920, 1080}, {0, -1080, 1920, 1080}},
                 {{{0, 0, 1920, 1080}, 0, 1080, 1920, 2160}, {{0, -1080, 1920, 1080}, 0, 0, 1920, 2160}}},
        SpanCase{
            "SecondLeftAndLower",
            {{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}},
            {{{0, 0, 1920, 1080}, 1280, 200, 3200, 1280}, {{-1280, -200, 1280, 1024}, 0, 0, 3200, 1280}}}),
    [](const auto& info) { return std::string(info.param.name); });

// uncoveredAreas(screens, windows) returns the parts of the screens no window covers. A centred
// hole gives top, bottom, left and right strips in that order. Equal screens merge into one area,
// and an uncovered screen comes back whole.
TEST(ScreenAreas, WhatNoWindowCoversIsSplitIntoDisjointRectangles) {
    EXPECT_TRUE(uncoveredAreas({{0, 0, 100, 100}}, {{0, 0, 100, 100}}).empty());
    EXPECT_TRUE(uncoveredAreas({{0, 0, 100, 100}}, {{-10, -10, 200, 200}}).empty());
    EXPECT_THAT(uncoveredAreas({{0, 0, 100, 100}}, {{0, 0, 100, 60}}),
                ElementsAre(ScreenRect{0, 60, 100, 40}));
    EXPECT_THAT(uncoveredAreas({{0, 0, 100, 100}}, {{25, 25, 50, 50}}),
                ElementsAre(ScreenRect{0, 0, 100, 25}, ScreenRect{0, 75, 100, 25}, ScreenRect{0, 25, 25, 50},
                            ScreenRect{75, 25, 25, 50}));
    EXPECT_THAT(uncoveredAreas({{0, 0, 100, 100}, {0, 0, 100, 100}}, {}),
                ElementsAre(ScreenRect{0, 0, 100, 100}))
        << "mirrored screens give one area";
    EXPECT_THAT(uncoveredAreas({{0, 0, 100, 100}, {200, 0, 50, 50}}, {{0, 0, 100, 100}}),
                ElementsAre(ScreenRect{200, 0, 50, 50}));
}

}  // namespace
}  // namespace lumenvale
