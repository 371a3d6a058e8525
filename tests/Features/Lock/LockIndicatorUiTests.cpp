/*
 * Exercises the LockIndicator widget against an OverlayViewWorld, whose advance moves the time the
 * indicator sees and whose localization can change language. Each test builds and shows an
 * indicator from a model, steps time and reads back the displayed texts and colour. The tests
 * cover the countdown, the elapsed timer, a wall clock that turns exactly on the second, the
 * icon-only mode, and rebuilding after a language change.
 */
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Features/Lock/LockIndicator.h"
#include "Features/Lock/LockOverlayTestSupport.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::OverlayViewWorld;

// Takes the world's wall time, clock and localization as dependencies. The lambda captures world
// by reference, so world must outlive the indicator.
std::unique_ptr<LockIndicator> makeIndicator(OverlayViewWorld& world, LockIndicatorModel model) {
    auto indicator = std::make_unique<LockIndicator>(
        model,
        LockIndicator::Dependencies{[&world] { return world.wallNow(); }, world.clock, &world.localization});
    indicator->show();
    return indicator;
}

TEST(LockIndicatorView, TheRemainingTimeTurnsRedBelowAMinuteAndDisappearsAtTheEnd) {
    OverlayViewWorld world;
    const auto start = world.wallNow();
    auto indicator = makeIndicator(world, {true, start, start + 60s, true, true});
    // At the start the full minute shows in orange, with nothing elapsed yet.
    EXPECT_EQ(indicator->remainingText(), "01:00");
    EXPECT_EQ(indicator->remainingColor(), LockIndicator::kOrange);
    EXPECT_EQ(indicator->elapsedText(), "00:00");

    // One second in, remaining drops below a minute and turns red.
    world.advance(1s);
    EXPECT_EQ(indicator->remainingText(), "00:59");
    EXPECT_EQ(indicator->remainingColor(), LockIndicator::kRed);
    EXPECT_EQ(indicator->elapsedText(), "00:01");

    world.advance(59s);
    // At the end the remaining text empties while elapsed keeps counting.
    EXPECT_EQ(indicator->remainingText(), "");
    EXPECT_EQ(indicator->elapsedText(), "01:00") << "the elapsed time goes on";
}

TEST(LockIndicatorView, AnIndicatorMadeAgainLaterCountsDownToTheSameEnd) {
    OverlayViewWorld world;
    const auto start = world.wallNow();
    const LockIndicatorModel model{true, start, start + 300s, true, true};
    // Both indicators count to the model's fixed end. The one built 100 s later shows 300-100 =
    // 200 s, that is 03:20, the same as the first.
    auto first = makeIndicator(world, model);
    world.advance(100s);
    auto again = makeIndicator(world, model);  // the windows were made again after a wake
    EXPECT_EQ(again->remainingText(), "03:20");
    EXPECT_EQ(first->remainingText(), "03:20");
    world.advance(200s);
    EXPECT_EQ(again->remainingText(), "") << "the countdown ends with the lock, not later";
}

TEST(LockIndicatorView, TheClockFollowsTheWallClockEverySecondAlignedToTheSecond) {
    OverlayViewWorld world;
    // Starts 600 ms before 10:00, so the clock text must change after exactly 600 ms and not at
    // 599.
    world.wallStart = std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + 9h + 59min + 59s + 400ms;
    auto indicator = makeIndicator(world, {true, world.wallNow(), std::nullopt, false, true});
    const QString before = indicator->clockText();
    world.advance(599ms);
    EXPECT_EQ(indicator->clockText(), before) << "not before the second turns";
    world.advance(1ms);
    EXPECT_NE(indicator->clockText(), before) << "10:00 shows as the wall clock reaches it";
    EXPECT_EQ(indicator->clockText(), indicator->locale().toString(QTime(10, 0), QLocale::ShortFormat));
}

TEST(LockIndicatorView, WithoutClockAndTimerOnlyTheLockIconShows) {
    OverlayViewWorld world;
    auto indicator = makeIndicator(world, {true, world.wallNow(), std::nullopt, false, false});
    EXPECT_TRUE(indicator->showsStatus());
    EXPECT_EQ(indicator->clockText(), "");
    EXPECT_EQ(indicator->elapsedText(), "");
}

TEST(LockIndicatorView, ANewLanguageRebuildsTheTextsAndTheTimeFormat) {
    OverlayViewWorld world;
    auto indicator = makeIndicator(world, {true, world.wallNow(), std::nullopt, true, true});
    EXPECT_EQ(indicator->locale().language(), QLocale::English);
    // After the language switch, the locale is Korean and the clock uses the Korean short time
    // format.
    world.localization.setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(indicator->locale().language(), QLocale::Korean);
    EXPECT_EQ(
        indicator->clockText(),
        QLocale(QLocale::Korean)
            .toString(QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         world.wallNow().time_since_epoch())
                                                         .count())
                          .time(),
                      QLocale::ShortFormat));
    world.advance(1s);
    EXPECT_EQ(indicator->elapsedText(), "00:01") << "the rebuilt indicator keeps ticking";
}

}  // namespace
}  // namespace lumenvale
