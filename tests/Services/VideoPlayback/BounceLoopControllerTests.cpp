/*
 * Drives BounceLoopController through fakes whose every step the test triggers by hand. Both
 * FakePlayer instances write their commands, prefixed by name, into one shared log, so the order
 * across the two sides is checked directly. Duration answers and boundary callbacks fire only when
 * the test calls answerDuration and passBoundary. Queued work runs only when the TestClock
 * advances over the ManualExecutor, and the FakeVideoReverser finishes its copy on command. The
 * expected cycle: start shows and plays the forward side, a boundary 0.3 s before an end starts
 * the other side from zero, the end swaps which side is visible, and the finished side is paused
 * 100 ms later.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeVideoReverser.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/TestClock.h"
#include "Services/VideoPlayback/BounceLoopController.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// A player that records what it is told, in one log shared by both sides, and lets the test play its
// boundary and its duration.
class FakePlayer final : public BouncePlayer {
public:
    // The log is held by reference and must outlive the player; the fixture declares it before
    // both players.
    FakePlayer(std::string name, Calls& log) : name_(std::move(name)), log_(log) {}

    ItemID item() const override { return item_; }
    void play() override { record("play"); }
    void pause() override { record("pause"); }
    void seekToZero() override { record("seekToZero"); }
    void setVisible(bool visible) override {
        visible_ = visible;
        record(visible ? "show" : "hide");
    }
    // Only the latest request is kept; answerDuration fails the test if none is waiting.
    void loadDuration(std::function<void(std::optional<Duration>)> done) override {
        durationWaiter_ = std::move(done);
    }
    void addBoundaryObserver(Duration time, std::function<void()> observer) override {
        boundaries_.push_back(time);
        observers_.push_back(std::move(observer));
    }
    void removeBoundaryObservers() override {
        boundaries_.clear();
        observers_.clear();
        record("removeBoundaries");
    }

    void answerDuration(std::optional<Duration> duration) {
        ASSERT_TRUE(durationWaiter_) << name_ << " was not asked for its duration";
        // The waiter is cleared before it is called, so a callback that asks for the duration
        // again leaves its new request in place.
        std::exchange(durationWaiter_, nullptr)(duration);
    }
    void passBoundary() {
        // Iterates over a copy, so an observer that removes the observers does not disturb the
        // loop.
        const auto observers = observers_;
        for (const auto& observer : observers) {
            observer();
        }
    }
    const std::vector<Duration>& boundaries() const { return boundaries_; }
    bool isVisible() const { return visible_; }

private:
    void record(const std::string& what) { log_.push_back(name_ + "." + what); }

    // Shared by all fakes, so every player, the stranger included, gets a different item id,
    // counting up from 100.
    static inline ItemID nextItem_ = 100;
    std::string name_;
    Calls& log_;
    ItemID item_ = nextItem_++;
    bool visible_ = false;
    std::function<void(std::optional<Duration>)> durationWaiter_;
    std::vector<Duration> boundaries_;
    std::vector<std::function<void()>> observers_;
};

// These members rely on being initialized in declaration order. home comes before the paths and
// the reverser built from it, the executor before the clock, the log before the players, and the
// log capture before the controller.
struct BounceFixture {
    testing::ScratchFolder home;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(executor);
    std::shared_ptr<FakeVideoReverser> reverser = FakeVideoReverser::make(home.path() / "VideoCache");
    fs::path source = home.path() / "lockscreen_background.mp4";
    Calls calls;
    std::shared_ptr<FakePlayer> forward = std::make_shared<FakePlayer>("forward", calls);
    std::shared_ptr<FakePlayer> reverse = std::make_shared<FakePlayer>("reverse", calls);
    std::vector<fs::path> reversePlayersMade;
    testing::LogCapture logs;
    std::shared_ptr<BounceLoopController> loop;

    BounceFixture() {
        testing::writeFile(source, "forward");
        BounceLoopController::Environment environment;
        environment.executor = executor;
        environment.clock = clock;
        environment.reverser = reverser->client();
        // Records each path it is asked to open and hands back the one prebuilt reverse fake.
        environment.makeReversePlayer = [this](const fs::path& path) -> std::shared_ptr<BouncePlayer> {
            reversePlayersMade.push_back(path);
            return reverse;
        };
        loop = BounceLoopController::make(environment, source, forward);
    }

    // What happened since the last call.
    Calls take() { return std::exchange(calls, {}); }

    // The first zero advance sends the reverse request and the second delivers the finished copy.
    // Afterwards both sides have a 1700 ms boundary and the log is empty.
    void startWithCopy() {
        loop->start();
        forward->answerDuration(2s);
        clock->advance(0ms);
        reverser->finishGenerations(true);
        clock->advance(0ms);
        reverse->answerDuration(2s);
        take();
    }
};

TEST(BounceLoop, StartsForwardAndAsksForTheReversedCopyOfItsSource) {
    BounceFixture f;
    f.loop->start();
    EXPECT_EQ(f.take(), (Calls{"forward.show", "forward.play"}));
    EXPECT_TRUE(f.loop->isPlayingForward());
    // The request for the copy is queued and goes out only when the clock runs the executor.
    f.clock->advance(0ms);
    EXPECT_EQ(f.reverser->waitingCount(), 1U);
    ASSERT_FALSE(f.reverser->calls.empty());
    EXPECT_EQ(f.reverser->calls.back().source, f.source);

    f.forward->answerDuration(2s);
    EXPECT_EQ(f.forward->boundaries(), (std::vector<Duration>{1700ms})) << "0.3 s before the end";
}

TEST(BounceLoop, SwapsSidesAtEachEndWithTheOtherSideStartedAtThePreEndBoundary) {
    BounceFixture f;
    f.loop->start();
    f.forward->answerDuration(2s);
    f.clock->advance(0ms);
    f.reverser->finishGenerations(true);
    f.clock->advance(0ms);
    ASSERT_EQ(f.reversePlayersMade.size(), 1U);
    // The reverse player is opened on the reverser's output path for this source, and is at once
    // hidden and rewound without playing.
    EXPECT_EQ(f.reversePlayersMade[0], f.reverser->files.reversedVideoURL(f.source));
    EXPECT_EQ(f.take(), (Calls{"forward.show", "forward.play", "reverse.hide", "reverse.seekToZero"}));
    f.reverse->answerDuration(2s);
    EXPECT_EQ(f.reverse->boundaries(), (std::vector<Duration>{1700ms}));

    // Each cycle also checks two things: the new side is shown before the old one is hidden, and
    // the pause lands at exactly 100 ms, not 99.
    for (int cycle = 0; cycle < 2; ++cycle) {
        f.forward->passBoundary();
        EXPECT_EQ(f.take(), (Calls{"reverse.seekToZero", "reverse.play"})) << "cycle " << cycle;
        f.loop->itemDidEnd(f.forward->item());
        EXPECT_EQ(f.take(), (Calls{"reverse.show", "forward.hide"}));
        EXPECT_FALSE(f.loop->isPlayingForward());
        f.clock->advance(99ms);
        EXPECT_EQ(f.take(), Calls{}) << "the finished side keeps its last frame for 0.1 s";
        f.clock->advance(1ms);
        EXPECT_EQ(f.take(), (Calls{"forward.pause"}));

        f.reverse->passBoundary();
        EXPECT_EQ(f.take(), (Calls{"forward.seekToZero", "forward.play"}));
        f.loop->itemDidEnd(f.reverse->item());
        EXPECT_EQ(f.take(), (Calls{"forward.show", "reverse.hide"}));
        EXPECT_TRUE(f.loop->isPlayingForward());
        f.clock->advance(100ms);
        EXPECT_EQ(f.take(), (Calls{"reverse.pause"}));
    }
}

TEST(BounceLoop, WithoutAReversedCopyTheForwardVideoRestartsAtEachEndAndSaysWhy) {
    BounceFixture f;
    f.loop->start();
    f.forward->answerDuration(2s);
    f.clock->advance(0ms);
    // A failed generation logs one warning. After that, each end rewinds and replays the forward
    // side, no reverse player is built and no further line is logged.
    f.reverser->finishGenerations(false);
    f.clock->advance(0ms);
    EXPECT_TRUE(f.logs.contains(FileLogLevel::warning, "🎬 No reversed video available, will restart forward"))
        << f.logs;
    f.take();

    for (int pass = 0; pass < 3; ++pass) {
        f.forward->passBoundary();
        EXPECT_EQ(f.take(), Calls{}) << "no other side to start";
        f.loop->itemDidEnd(f.forward->item());
        EXPECT_EQ(f.take(), (Calls{"forward.seekToZero", "forward.play"}));
        EXPECT_TRUE(f.loop->isPlayingForward());
    }
    EXPECT_TRUE(f.reversePlayersMade.empty());
    EXPECT_EQ(f.logs.lines().size(), 1U) << f.logs;
}

TEST(BounceLoop, ACopyArrivingLateIsTakenOverAtTheNextBoundary) {
    BounceFixture f;
    f.loop->start();
    f.forward->answerDuration(2s);
    f.clock->advance(0ms);
    f.take();

    // Two passes before the copy: plain restarts.
    for (int pass = 0; pass < 2; ++pass) {
        f.forward->passBoundary();
        f.loop->itemDidEnd(f.forward->item());
        EXPECT_EQ(f.take(), (Calls{"forward.seekToZero", "forward.play"}));
    }
    // The copy arrives between a pass's boundary and its end: the end still restarts the forward side,
    // since the reverse side was never started and would show a still picture.
    f.forward->passBoundary();
    f.reverser->finishGenerations(true);
    f.clock->advance(0ms);
    f.reverse->answerDuration(2s);
    // A copy that arrives mid-pass only prepares the reverse side, hidden and rewound.
    EXPECT_EQ(f.take(), (Calls{"reverse.hide", "reverse.seekToZero"}));
    f.loop->itemDidEnd(f.forward->item());
    EXPECT_EQ(f.take(), (Calls{"forward.seekToZero", "forward.play"}));
    EXPECT_TRUE(f.loop->isPlayingForward());

    // From the next boundary on, the loop goes back and forth.
    f.forward->passBoundary();
    f.loop->itemDidEnd(f.forward->item());
    EXPECT_EQ(f.take(), (Calls{"reverse.seekToZero", "reverse.play", "reverse.show", "forward.hide"}));
    EXPECT_FALSE(f.loop->isPlayingForward());
}

TEST(BounceLoop, ASideWithoutAUsableDurationGetsNoBoundaryAndItsEndStillMovesTheLoopOn) {
    BounceFixture f;
    f.loop->start();
    f.forward->answerDuration(2s);
    f.clock->advance(0ms);
    f.reverser->finishGenerations(true);
    f.clock->advance(0ms);
    // An unknown duration leaves the reverse side with no boundary observer.
    f.reverse->answerDuration(std::nullopt);
    EXPECT_TRUE(f.reverse->boundaries().empty());
    f.take();

    f.forward->passBoundary();
    f.loop->itemDidEnd(f.forward->item());
    EXPECT_EQ(f.take(), (Calls{"reverse.seekToZero", "reverse.play", "reverse.show", "forward.hide"}));
    f.clock->advance(100ms);
    f.take();
    // No boundary on the reverse side: its end starts the forward side from its beginning at the swap.
    f.loop->itemDidEnd(f.reverse->item());
    EXPECT_EQ(f.take(), (Calls{"forward.seekToZero", "forward.play", "forward.show", "reverse.hide"}));
    EXPECT_TRUE(f.loop->isPlayingForward());
}

TEST(BounceLoop, AReversedCopyThatCannotBeShownIsDroppedAndTheForwardVideoRestartsAtEachEnd) {
    BounceFixture f;
    f.startWithCopy();
    f.forward->passBoundary();
    f.loop->itemDidEnd(f.forward->item());
    f.clock->advance(100ms);
    EXPECT_EQ(f.take(),
              (Calls{"reverse.seekToZero", "reverse.play", "reverse.show", "forward.hide", "forward.pause"}));

    // The reverse side turns out to have no picture while it is the one shown.
    f.loop->reverseSideFailed();
    // Dropping the reverse side removes its boundaries before pausing and hiding it, then restarts
    // the forward side from zero and shows it. The same warning as for a failed generation is
    // logged.
    EXPECT_EQ(f.take(), (Calls{"reverse.removeBoundaries", "reverse.pause", "reverse.hide",
                               "forward.seekToZero", "forward.play", "forward.show"}));
    EXPECT_TRUE(f.loop->isPlayingForward());
    EXPECT_EQ(f.loop->reversePlayer(), nullptr);
    EXPECT_TRUE(f.logs.contains(FileLogLevel::warning, "🎬 No reversed video available, will restart forward"))
        << f.logs;

    f.forward->passBoundary();
    f.loop->itemDidEnd(f.forward->item());
    EXPECT_EQ(f.take(), (Calls{"forward.seekToZero", "forward.play"}));
    f.loop->itemDidEnd(f.reverse->item());
    EXPECT_EQ(f.take(), Calls{}) << "the dropped side is a stranger now";
}

// An end reported for an item that neither side owns changes nothing, even right after a boundary
// has started the reverse side.
TEST(BounceLoop, IgnoresTheEndOfAnItemThatIsNotItsOwn) {
    BounceFixture f;
    f.startWithCopy();
    FakePlayer stranger("stranger", f.calls);
    f.forward->passBoundary();
    f.take();
    f.loop->itemDidEnd(stranger.item());
    EXPECT_EQ(f.take(), Calls{});
    EXPECT_TRUE(f.loop->isPlayingForward());
}

TEST(BounceLoop, DismantledBeforeTheCopyArrivesUsesNothingThatArrivesLater) {
    BounceFixture f;
    f.loop->start();
    f.forward->answerDuration(2s);
    f.clock->advance(0ms);
    f.take();

    // Cleanup removes the forward side's boundary observers, pauses it and withdraws the pending
    // request. A copy finished and a clock run after that build no player and log nothing, and a
    // later end is ignored.
    f.loop->cleanup();
    EXPECT_EQ(f.take(), (Calls{"forward.removeBoundaries", "forward.pause"}));
    EXPECT_EQ(f.reverser->waitingCount(), 0U) << "the request for the copy ends with the loop";
    f.reverser->finishGenerations(true);
    f.clock->advance(1s);
    EXPECT_TRUE(f.reversePlayersMade.empty());
    EXPECT_EQ(f.take(), Calls{});
    EXPECT_TRUE(f.logs.lines().empty()) << f.logs;
    f.loop->itemDidEnd(f.forward->item());
    EXPECT_EQ(f.take(), Calls{});
}

}  // namespace
}  // namespace lumenvale
