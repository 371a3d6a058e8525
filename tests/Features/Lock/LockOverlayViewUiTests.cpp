/*
 * Drives LockOverlayView through real Qt windows, with idle timing on OverlayViewWorld's virtual
 * clock and fades on real time. showView builds and exposes a view, and expectedColor gives the
 * background colour for an opacity. The tests cover the background each screen shows per video
 * mode, how keys and clicks bring the unlock card up and the idle checks hide it, key delivery
 * through LockInputDelivery to whatever widget its first function names, and the sliders writing
 * through the shared LiveOpacityManager. Idle time moves only with world.advance; fades are waited
 * for with QTest::qWaitFor on what they leave behind.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Components/SteppedCircleSlider.h"
#include "Features/Lock/BackgroundTestSupport.h"
#include "Features/Lock/LockIndicator.h"
#include "Features/Lock/LockInputDelivery.h"
#include "Features/Lock/LockOverlayTestSupport.h"
#include "Features/Lock/LockOverlayView.h"
#include "Features/Lock/LockOverlayWindow.h"
#include "Features/Lock/VideoBackgroundView.h"
#include "Features/Unlock/PasswordUnlockView.h"
#include "Features/Unlock/PinDotsView.h"
#include "Features/Unlock/PinUnlockView.h"
#include "Features/Unlock/UnlockPanel.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::LogCapture;
using testing::OverlayViewWorld;
using Line = LogCapture::Line;

// The fixed size keeps the points the tests use, such as (40, 760) and (600, 600), inside the
// view; waiting for exposure lets painting and input reach it before the test goes on.
std::unique_ptr<LockOverlayView> showView(OverlayViewWorld& world, LockOverlayContent content,
                                          bool firstOfLock = true) {
    auto view = std::make_unique<LockOverlayView>(std::move(content), world.environment(firstOfLock));
    view->resize(1280, 800);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

// Alpha is the colour's alpha times the opacity: content(true) has alpha 1.0, so at 0.8 the result
// is RGB 0.2, 0.4, 0.6 with alpha 0.8.
QColor expectedColor(const LockOverlayContent& c, double opacity) {
    QColor color = QColor::fromRgbF(c.overlayColor.red, c.overlayColor.green, c.overlayColor.blue);
    color.setAlphaF(c.overlayColor.alpha * opacity);
    return color;
}

// One row: primary, videoEnabled, hasFile and mode are inputs; black and videoLayer are the
// expected outcome, and name becomes the test's suffix.
struct BackgroundCase {
    const char* name;
    bool primary;
    bool videoEnabled;
    bool hasFile;
    VideoDisplayMode mode;
    bool black;
    bool videoLayer;
};

class OverlayBackground : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(OverlayBackground, ShowsTheColourOverTheVideoOrBlack) {
    const BackgroundCase& c = GetParam();
    OverlayViewWorld world;
    LockOverlayContent content = OverlayViewWorld::content(c.primary);
    content.videoEnabled = c.videoEnabled;
    content.videoDisplayMode = c.mode;
    // Only whether a path is set matters to these rows; nothing is written at it.
    if (c.hasFile) {
        content.backgroundVideoPath = "/tmp/background.mp4";
    }
    auto view = showView(world, content);
    EXPECT_EQ(view->isBlackBackground(), c.black);
    EXPECT_EQ(view->hasVideoLayer(), c.videoLayer);
    // A non-black background is the colour at 0.8, the content's initial overlay opacity that the
    // first showing makes live.
    EXPECT_EQ(view->backgroundColor(), c.black ? QColor(Qt::black) : expectedColor(content, 0.8));
    EXPECT_EQ(view->indicator() != nullptr, c.primary) << "the controls are on the primary screen only";
}

// The primaryOnly rows split by placement: a secondary is black with or without a file, and a
// primary without a file falls back to the colour with no video layer.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayBackground,
    ::testing::Values(BackgroundCase{"ColourOnly", true, false, false,
                                     VideoDisplayMode::eachMonitorFullscreen, false, false},
                      BackgroundCase{"VideoOnEachScreen", false, true, true,
                                     VideoDisplayMode::eachMonitorFullscreen, false, true},
                      BackgroundCase{"SpannedVideo", false, true, true, VideoDisplayMode::spanAcrossMonitors,
                                     false, true},
                      BackgroundCase{"PrimaryOnlyOnThePrimary", true, true, true,
                                     VideoDisplayMode::primaryOnly, false, true},
                      BackgroundCase{"PrimaryOnlyElsewhereIsBlack", false, true, true,
                                     VideoDisplayMode::primaryOnly, true, false},
                      BackgroundCase{"PrimaryOnlyWithoutAFileIsStillBlackElsewhere", false, true, false,
                                     VideoDisplayMode::primaryOnly, true, false},
                      BackgroundCase{"PrimaryOnlyWithoutAFileShowsTheColourOnThePrimary", true, true, false,
                                     VideoDisplayMode::primaryOnly, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverlayBackgroundVideo, TheVideoPlaysUnderTheColourAndFollowsTheLiveVideoOpacity) {
    testing::BackgroundFixture background;
    testing::PictureClipSpec lightGrey = testing::greyFramesClip(10);
    // Every pixel of every frame becomes a flat grey of 200, so the painted corner reads one known
    // value.
    lightGrey.pixel = [](int, int, int) {
        return testing::Rgb{200, 200, 200};
    };
    OverlayViewWorld world;
    LockOverlayContent content = OverlayViewWorld::content(true);
    content.videoEnabled = true;
    content.backgroundVideoPath = background.clip("background.mp4", lightGrey).string();
    // Black at alpha 1 and opacity 0.5 over grey 200 at full video opacity: 200 × 0.5 = 100 green,
    // with 8 of slack for the encoded frames.
    content.overlayColor = CodableColor{0, 0, 0, 1};
    content.initialOverlayOpacity = 0.5;
    content.initialVideoOpacity = 1.0;
    auto view = showView(world, content);
    ASSERT_TRUE(view->hasVideoLayer());

    // Black at half opacity over the light grey halves it; the corner is clear of the controls.
    const auto cornerGreen = [&] {
        return qGreen(testing::paintedAt(*view, 40, 760));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(cornerGreen() - 100) <= 8; }, 5000))
        << "green " << cornerGreen();

    // The layer's opacity is checked at once, while the painted corner is waited for; with no
    // video under it, green moves more than 40 away from 100.
    world.liveOpacity.updateVideoOpacity(0.0);
    EXPECT_DOUBLE_EQ(view->videoLayer()->opacity(), 0.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(cornerGreen() - 100) > 40; }, 2000))
        << "green " << cornerGreen();
}

TEST(OverlayActivity, AKeyShowsThePanelsAndTheFirstIdleCheckAtOrAfterFiveSecondsHidesThem) {
    OverlayViewWorld world;
    auto view = showView(world, OverlayViewWorld::content(true));
    EXPECT_FALSE(view->showUnlockUI());
    EXPECT_TRUE(view->isHintShown());
    ASSERT_NE(view->unlockStore(), nullptr) << "the unlock store is made when the view appears";

    // The key lands at t = 0.5 s on the test clock; the idle checks below run only when advance
    // moves that clock.
    world.advance(500ms);
    QTest::keyClick(view.get(), Qt::Key_A);
    EXPECT_TRUE(view->showUnlockUI());
    // The fades run on real time: waited for by what they leave, so that a loaded machine passes too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->isOpacityPanelShown() && !view->isHintShown(); },
                                LockOverlayView::kAnimationMs + 3000))
        << "the unlock panel takes the centre";
    ASSERT_NE(view->unlockPanel(), nullptr);

    world.advance(3s);  // t = 3.5 s: a click postpones the hiding
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(600, 600));
    world.advance(5s);  // t = 8.5 s: the check at 8 s found 4.5 s
    EXPECT_TRUE(view->showUnlockUI());
    world.advance(500ms);  // t = 9 s: 5.5 s since the click
    EXPECT_FALSE(view->showUnlockUI());
    EXPECT_NE(view->unlockPanel(), nullptr) << "the panel fades out with the rest";
    // The panel is destroyed only when the fade out ends, on real time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->unlockPanel() == nullptr; },
                                LockOverlayView::kAnimationMs + 3000));
    EXPECT_FALSE(view->isOpacityPanelShown());
    EXPECT_TRUE(view->isHintShown());
    EXPECT_EQ(view->unlockPanel(), nullptr) << "the next activity makes the panel anew";
}

// Keys reach the lock screen as the lock hands them over: to the focused widget of its window. Those typed
// before the window has its view wait for it: they bring the card up and fill its field.
TEST(OverlayActivity, KeysTypedBeforeTheWindowHasItsViewReachTheCard) {
    OverlayViewWorld world;
    LockOverlayContent content = OverlayViewWorld::content(true);
    content.unlockMethod = UnlockMethod::password;
    // Shown without a view, so the keys below arrive before there is any card to take them.
    LockOverlayWindow window(nullptr);
    window.setGeometry(0, 0, 1280, 800);
    window.show();
    // The first function names the window as the key target; the second maps a point to no widget.
    LockInputDelivery delivery({[&] { return &window; },
                                [](QPoint) -> QWidget* {
                                    return nullptr;
                                }});
    const auto type = [&](int key, const QString& text) {
        for (bool press : {true, false}) {
            delivery.deliverKey(TranslatedKey{key, Qt::NoModifier, text, 0}, press, false, 0, 0, 0);
        }
    };
    // Shift types nothing, so it only wakes the lock.
    type(Qt::Key_Shift, QString());
    // The key code is the upper-case character and the text the typed one: 'a' goes as Qt::Key_A
    // with text "a", and '9' stays '9'.
    for (const QChar c : QStringLiteral("abc9")) {
        type(c.toUpper().unicode(), QString(c));
    }

    auto* view = new LockOverlayView(content, world.environment(true));
    // The panel is checked right after this call, with no event loop turn, so the waiting keys are
    // handed over as the view is set.
    window.setContentView(view);
    auto* panel = dynamic_cast<UnlockPanel*>(view->unlockPanel());
    ASSERT_NE(panel, nullptr) << "the first key brought the card up";
    ASSERT_NE(panel->passwordView(), nullptr);
    EXPECT_EQ(panel->passwordView()->field()->text().toStdString(), "abc9");
    type('D', QStringLiteral("d"));
    EXPECT_EQ(panel->passwordView()->field()->text().toStdString(), "abc9d");
}

// Fault mended: the key that brought the card up went to what had the focus before it, so a PIN typed on
// the idle lock screen lost its first digit, and the password its first letter.
struct WakingKeyCase {
    // One row: the unlock method, and whether a Shift press comes before the digits.
    const char* name;
    UnlockMethod method;
    bool shiftFirst;  // a key that types nothing only brings the card up
};

class OverlayWakingKey : public ::testing::TestWithParam<WakingKeyCase> {};

TEST_P(OverlayWakingKey, TheKeyThatBringsTheCardUpIsTheFirstOfItsEntryEachTime) {
    const WakingKeyCase& c = GetParam();
    OverlayViewWorld world;
    LockOverlayContent content = OverlayViewWorld::content(true);
    content.unlockMethod = c.method;
    LockOverlayWindow window(nullptr);
    window.setGeometry(0, 0, 1280, 800);
    auto* view = new LockOverlayView(content, world.environment(true));
    window.setContentView(view);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LockInputDelivery delivery({[&] { return &window; },
                                [](QPoint) -> QWidget* {
                                    return nullptr;
                                }});
    // Each type call takes a new time shared by its press and release, so no two calls look like
    // the same key.
    std::uint32_t time = 0;
    const auto type = [&](int key, const QString& text) {
        ++time;  // each a key of its own, as the server stamps them
        for (bool press : {true, false}) {
            delivery.deliverKey(TranslatedKey{key, Qt::NoModifier, text, 0}, press, false, 0, 0, time);
        }
    };
    // -1 while there is no panel; otherwise the filled PIN dots or the password's length, so 0
    // after Shift shows the card came up empty.
    const auto entered = [&] {
        const auto* panel = dynamic_cast<UnlockPanel*>(view->unlockPanel());
        if (!panel) {
            return -1;
        }
        return c.method == UnlockMethod::pin
                   ? panel->pinView()->dots()->filled()
                   : static_cast<int>(panel->passwordView()->field()->text().size());
    };

    // The second round checks the same after the card has hidden and been made anew.
    for (int wake = 0; wake < 2; ++wake) {
        SCOPED_TRACE(wake == 0 ? "first" : "after the card hid");
        ASSERT_FALSE(view->showUnlockUI());
        if (c.shiftFirst) {
            type(Qt::Key_Shift, QString());
            EXPECT_TRUE(view->showUnlockUI());
            EXPECT_EQ(entered(), 0);
        }
        type(Qt::Key_2, QStringLiteral("2"));
        EXPECT_TRUE(view->showUnlockUI());
        EXPECT_EQ(entered(), 1);
        type(Qt::Key_5, QStringLiteral("5"));
        EXPECT_EQ(entered(), 2);

        // Six seconds pass the idle limit from the last key; waiting for the panel to go lets the
        // next round start from the idle screen.
        world.advance(6s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->unlockPanel() == nullptr; },
                                    LockOverlayView::kAnimationMs + 3000));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayWakingKey,
                         ::testing::Values(WakingKeyCase{"PINDigit", UnlockMethod::pin, false},
                                           WakingKeyCase{"PINAfterShift", UnlockMethod::pin, true},
                                           WakingKeyCase{"PasswordText", UnlockMethod::password, false},
                                           WakingKeyCase{"PasswordAfterShift", UnlockMethod::password, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The unlock sheet above the overlay has the keys: the card behind it comes up but takes none of them.
TEST(OverlayActivity, AKeyForAWindowAboveTheOverlayBringsTheCardUpButStaysThere) {
    OverlayViewWorld world;
    LockOverlayContent content = OverlayViewWorld::content(true);
    content.unlockMethod = UnlockMethod::password;
    LockOverlayWindow window(nullptr);
    window.setGeometry(0, 0, 1280, 800);
    auto* view = new LockOverlayView(content, world.environment(true));
    window.setContentView(view);
    window.show();
    // A separate focused widget standing for the sheet above the overlay; delivery names it, not
    // the window, as the key target.
    QLineEdit sheet;
    sheet.show();
    sheet.setFocus();
    LockInputDelivery delivery({[&] { return &sheet; },
                                [](QPoint) -> QWidget* {
                                    return nullptr;
                                }});
    // Only the press is delivered, stamped 1; that alone brings the card up and types into the
    // sheet.
    delivery.deliverKey(TranslatedKey{Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), 0}, true, false, 0, 0,
                        1);
    EXPECT_TRUE(view->showUnlockUI());
    auto* panel = dynamic_cast<UnlockPanel*>(view->unlockPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(sheet.text().toStdString(), "a");
    EXPECT_TRUE(panel->passwordView()->field()->text().isEmpty());
}

// A fade that had not begun when the panels were to go again (a stalled machine): nothing moves, so the
// end of the fade must be settled at once, or the panel would stay behind, unseen.
TEST(OverlayActivity, PanelsToldToGoBeforeTheirFadeBeganAreGoneAtOnce) {
    OverlayViewWorld world;
    auto view = showView(world, OverlayViewWorld::content(true));
    // Called directly, and the panel exists at once, before any fade has run.
    view->recordUserActivity();
    ASSERT_NE(view->unlockPanel(), nullptr);
    world.advance(6s);  // no event loop turn since the activity: the fade in has not moved
    EXPECT_FALSE(view->showUnlockUI());
    EXPECT_EQ(view->unlockPanel(), nullptr);
    EXPECT_FALSE(view->isOpacityPanelShown());
    EXPECT_TRUE(view->isHintShown());
}

TEST(OverlayActivity, AnInactiveApplicationIsActivatedUnlessAFingerprintPromptIsUp) {
    LogCapture logs;
    OverlayViewWorld world;
    auto view = showView(world, OverlayViewWorld::content(true));
    world.applicationActive = false;
    // Inactive and a prompt up: the panel still shows, but nothing is activated, no focus restored
    // and nothing logged.
    world.host.inFlight = true;
    view->recordUserActivity();
    EXPECT_TRUE(view->showUnlockUI()) << "the panel shows all the same";
    EXPECT_EQ(world.activations, 0);
    EXPECT_EQ(world.host.restores, 0);
    EXPECT_TRUE(logs.lines().empty());

    // With the prompt gone, the same activity activates once, restores focus once and logs one
    // warning.
    world.host.inFlight = false;
    view->recordUserActivity();
    EXPECT_EQ(world.activations, 1);
    EXPECT_EQ(world.host.restores, 1);
    EXPECT_THAT(logs.lines(),
                ElementsAre(Line{FileLogLevel::warning,
                                 "App not active while locked - re-activating for keyboard input"}));
}

TEST(OverlayActivity, ATapOnASecondaryBackgroundIsNotActivityThroughTheTapButTheClickReachesThePrimary) {
    OverlayViewWorld world;
    // Both views share one world, so the primary's state is the only check on the click sent to
    // the secondary.
    auto primary = showView(world, OverlayViewWorld::content(true));
    auto secondary = showView(world, OverlayViewWorld::content(false));
    QTest::mouseClick(secondary.get(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(primary->showUnlockUI()) << "every view's monitor sees the click";
}

TEST(OverlayOpacity, TheFirstShowingSetsTheLiveOpacitiesAndARecreationKeepsTheUsersChoice) {
    OverlayViewWorld world;
    // Overwritten by the first showing, which writes the content's 0.8 and 0.6.
    world.liveOpacity.updateColorOpacity(0.3);
    auto first = showView(world, OverlayViewWorld::content(true), true);
    EXPECT_DOUBLE_EQ(world.liveOpacity.colorOpacity(), 0.8);
    EXPECT_DOUBLE_EQ(world.liveOpacity.videoOpacity(), 0.6);
    EXPECT_FALSE(world.liveOpacity.isGestureActive());

    world.liveOpacity.updateColorOpacity(0.45);  // the user moved the slider
    first.reset();
    // false keeps the 0.45 set above, and the background is drawn at it.
    auto again = showView(world, OverlayViewWorld::content(true), false);
    EXPECT_DOUBLE_EQ(world.liveOpacity.colorOpacity(), 0.45);
    EXPECT_EQ(again->backgroundColor(), expectedColor(again->content(), 0.45));
}

TEST(OverlayOpacity, ReleasingTheColourSliderChangesEveryWindowAtOnceAndReportsOnce) {
    OverlayViewWorld world;
    std::vector<double> reported;
    LockOverlayContent content = OverlayViewWorld::content(true);
    // Counts reports: the test expects one, on release, and none during the drag.
    content.onColorOpacityChanged = [&](double value) {
        reported.push_back(value);
    };
    auto primary = showView(world, content);
    auto secondary = showView(world, OverlayViewWorld::content(false));
    primary->recordUserActivity();
    ASSERT_TRUE(QTest::qWaitFor([&] { return primary->isOpacityPanelShown() && !primary->isHintShown(); },
                                LockOverlayView::kAnimationMs + 3000))
        << "the panels have faded in";
    SteppedCircleSlider* slider = primary->colorSlider();
    ASSERT_NE(slider, nullptr);
    ASSERT_FALSE(primary->hasVideoSlider()) << "no video slider while the video is off";

    const QRect area = slider->sliderArea();
    // Press at 0.8 of the slider's width, the current value, and drag to 0.45, so the release sets
    // 0.45.
    const QPoint start(area.left() + qRound(0.8 * area.width()), area.center().y());
    const QPoint end(area.left() + qRound(0.45 * area.width()), area.center().y());
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    QTest::mouseMove(slider, end);
    EXPECT_TRUE(reported.empty());
    EXPECT_DOUBLE_EQ(world.liveOpacity.colorOpacity(), 0.8) << "nothing changes during the drag";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, end);

    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NEAR(reported.front(), 0.45, 1e-9);
    EXPECT_NEAR(world.liveOpacity.colorOpacity(), 0.45, 1e-9);
    // The gesture type stays color after the release.
    EXPECT_EQ(world.liveOpacity.activeGestureType(), LiveOpacityManager::GestureType::color);
    // The secondary was never touched, yet its colour follows the live opacity the primary's
    // slider set.
    EXPECT_EQ(secondary->backgroundColor(),
              expectedColor(secondary->content(), world.liveOpacity.colorOpacity()));
}

TEST(OverlayOpacity, ThePanelIsOfferedOnlyWhenASliderIsAllowed) {
    OverlayViewWorld world;
    LockOverlayContent content = OverlayViewWorld::content(true);
    // Colour control is off and the video slider needs the video on, so this view has no slider
    // and no panel to offer.
    content.allowColorOpacityControl = false;
    content.allowVideoOpacityControl = true;
    content.videoEnabled = false;
    auto view = showView(world, content);
    view->recordUserActivity();
    // A fixed wait, longer than a fade, since the check is that the panel never appears.
    QTest::qWait(LockOverlayView::kAnimationMs + 100);
    EXPECT_FALSE(view->isOpacityPanelShown());

    content.videoEnabled = true;
    // Same content with the video on; the first view is still alive beside it.
    auto withVideo = showView(world, content);
    withVideo->recordUserActivity();
    EXPECT_TRUE(QTest::qWaitFor([&] { return withVideo->isOpacityPanelShown(); },
                                LockOverlayView::kAnimationMs + 3000));
    EXPECT_TRUE(withVideo->hasVideoSlider());
    EXPECT_FALSE(withVideo->hasColorSlider());
}

TEST(OverlayHint, TheHintIsShownOnlyWhenEnabledAndOnlyOnThePrimary) {
    OverlayViewWorld world;
    LockOverlayContent content = OverlayViewWorld::content(true);
    content.showHintText = false;
    // Each view is a temporary, destroyed right after its check: the first has the hint turned
    // off, the second is a secondary screen.
    EXPECT_FALSE(showView(world, content)->isHintShown());
    EXPECT_FALSE(showView(world, OverlayViewWorld::content(false))->isHintShown());
}

}  // namespace
}  // namespace lumenvale
