/*
 * Tests VideoPlayer against a manual executor and a test clock, so frame changes and end and
 * boundary notices happen only when the test advances time. Clips carry their frame index as a
 * grey level, and shown() reads it back from the current frame. The tests cover frame timing at
 * 100 ms a frame, looping on one rising timeline, pausing, boundary observers that fire once per
 * pass, and duration loading. Damaged files must be reported once and leave the process idle,
 * which is measured by CPU time over a real sleep.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/ManualExecutor.h"
#include "Runtime/TestClock.h"
#include "Services/VideoPlayback/VideoPlayer.h"
#include "support/PictureClips.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScratchFolder;

// A player on virtual time: nothing moves until the test advances the clock, and every step waits for
// the decode thread to deliver what the player is waiting for.
struct PlayerFixture {
    ScratchFolder scratch;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>(executor);
    std::shared_ptr<VideoPlayer> player;
    int ends = 0;
    std::vector<std::string> problems;

    fs::path clip(const std::string& name, int frames) {
        const fs::path path = scratch.path() / name;
        EXPECT_TRUE(testing::writePictureClip(path, testing::greyFramesClip(frames)));
        return path;
    }

    void open(const fs::path& path, bool loops) {
        player = VideoPlayer::make(executor, clock, path, {loops, {32, 24}});
        // Ends are counted and failure texts kept for the tests to check.
        player->setEndObserver([this] { ++ends; });
        player->setFailureObserver([this](const std::string& text) { problems.push_back(text); });
        settle();
    }

    // Advancing by zero runs what is already due without moving time, such as the first frame
    // after open or play.
    void settle() { clock->advance(0ms); }

    // The grey index of the frame shown, -1 for none.
    int shown() const {
        const auto frame = player->currentFrame();
        // Gives −1 when the player has no frame, for example after a failed open.
        return frame ? testing::frameOfGrey(testing::pixelOf(*frame, 4, 4).green) : -1;
    }
};

TEST(VideoPlayer, ShowsEachFrameWhenItsTimeComesAndStopsOnTheLastAtTheEnd) {
    PlayerFixture f;
    f.open(f.clip("clip.mp4", 5), false);
    EXPECT_EQ(f.shown(), 0) << "the first frame is shown before playback starts";

    f.player->play();
    f.settle();
    for (int k = 1; k < 5; ++k) {
        // Frame k starts at k × 100 ms, so 1 ms before that the previous frame is still shown.
        f.clock->advance(99ms);
        EXPECT_EQ(f.shown(), k - 1) << "1 ms before frame " << k;
        f.clock->advance(1ms);
        EXPECT_EQ(f.shown(), k) << "at frame " << k;
    }
    EXPECT_EQ(f.ends, 0);
    // 500 ms is the end of the fifth frame; time after it brings no second end.
    f.clock->advance(100ms);
    EXPECT_EQ(f.ends, 1) << "the end comes with the end of the last frame";
    EXPECT_EQ(f.player->currentTime(), 500ms);
    f.clock->advance(1s);
    EXPECT_EQ(f.shown(), 4);
    EXPECT_EQ(f.ends, 1);
    EXPECT_TRUE(f.problems.empty());

    // A seek to zero while playing goes back to the start and keeps playing, so 100 ms later frame
    // 1 shows.
    f.player->seekToZero();
    f.settle();
    EXPECT_EQ(f.shown(), 0) << "a player that is still playing starts over from the first frame";
    f.clock->advance(100ms);
    EXPECT_EQ(f.shown(), 1);
}

TEST(VideoPlayer, ALoopingPlayerGoesRoundWithoutEndOnOneTimeline) {
    PlayerFixture f;
    f.open(f.clip("clip.mp4", 4), true);
    f.player->play();
    f.settle();
    std::vector<int> seen{f.shown()};
    for (int step = 0; step < 11; ++step) {
        f.clock->advance(100ms);
        seen.push_back(f.shown());
        // Frame times keep rising across rounds: the fifth step shows frame 0 again, at 500 ms and
        // not at 0 ms.
        EXPECT_EQ(f.player->currentFrame()->time, (step + 1) * 100ms);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(f.ends, 0);
}

TEST(VideoPlayer, APausedPlayerHoldsItsFrameAndGoesOnFromThere) {
    PlayerFixture f;
    f.open(f.clip("clip.mp4", 6), false);
    f.player->play();
    f.clock->advance(250ms);
    EXPECT_EQ(f.shown(), 2);
    // Pausing at 250 ms, inside frame 2 (200 to 300 ms), must hold both the frame and the time.
    // After resuming, 50 ms more reach 300 ms and frame 3.
    f.player->pause();
    f.clock->advance(2s);
    EXPECT_EQ(f.shown(), 2);
    EXPECT_EQ(f.player->currentTime(), 250ms);
    f.player->play();
    f.clock->advance(49ms);
    EXPECT_EQ(f.shown(), 2);
    f.clock->advance(1ms);
    EXPECT_EQ(f.shown(), 3);
}

TEST(VideoPlayer, PassesABoundaryEachTimePlaybackGoesThroughIt) {
    PlayerFixture f;
    f.open(f.clip("clip.mp4", 6), false);
    int passes = 0;
    // The observer is called when playback crosses 300 ms, not again while the end holds at 600
    // ms, and again after a seek back.
    f.player->addBoundaryObserver(300ms, [&] { ++passes; });
    f.player->play();
    f.clock->advance(299ms);
    EXPECT_EQ(passes, 0);
    f.clock->advance(1ms);
    EXPECT_EQ(passes, 1);
    f.clock->advance(1s);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(f.ends, 1);

    f.player->seekToZero();
    f.clock->advance(300ms);
    EXPECT_EQ(passes, 2) << "after starting over";
    // Once the observers are removed, a full replay passes 300 ms without a call.
    f.player->removeBoundaryObservers();
    f.player->seekToZero();
    f.clock->advance(1s);
    EXPECT_EQ(passes, 2);
}

TEST(VideoPlayer, LoadsTheDurationOfTheFileOrNoneWhenItCannotBeOpened) {
    PlayerFixture f;
    std::vector<std::optional<Duration>> durations;
    f.open(f.clip("clip.mp4", 6), false);
    f.player->loadDuration([&](std::optional<Duration> d) { durations.push_back(d); });
    f.settle();
    // Opening a missing file replaces the player. Its duration is none, and the failure observer
    // gets one description.
    f.open(f.scratch.path() / "missing.mp4", false);
    f.player->loadDuration([&](std::optional<Duration> d) { durations.push_back(d); });
    f.settle();
    ASSERT_EQ(durations.size(), 2U);
    EXPECT_EQ(durations[0], std::optional<Duration>(600ms));
    EXPECT_EQ(durations[1], std::nullopt);
    ASSERT_EQ(f.problems.size(), 1U);
    EXPECT_FALSE(f.problems[0].empty());
    EXPECT_EQ(f.player->currentFrame(), nullptr);
}

double processSeconds() {
    // User plus system CPU time of the whole process, in seconds.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Overwrites the pictures of an MP4 with zeros, keeping its index: the file opens, and nothing in it
// decodes.
void blankPictures(const fs::path& path) {
    std::string bytes = testing::readFile(path).value_or("");
    // Everything after the four-letter type of the picture box is zeroed, up to the end of the
    // file.
    const auto box = bytes.find("mdat");
    ASSERT_NE(box, std::string::npos);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(box) + 4, bytes.end(), '\0');
    // Keep the index: it follows the pictures.
    const auto index = testing::readFile(path).value_or("").find("moov");
    ASSERT_NE(index, std::string::npos);
    ASSERT_GT(index, box);
    const std::string original = testing::readFile(path).value_or("");
    std::copy(original.begin() + static_cast<std::ptrdiff_t>(index) - 4, original.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(index) - 4);
    testing::writeFile(path, bytes);
}

struct DamageCase {
    const char* name;
    void (*damage)(const fs::path&);
    bool showsPictures;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class VideoPlayerDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(VideoPlayerDamage, IsReportedOnceAndNeverKeepsTheThreadBusy) {
    PlayerFixture f;
    const fs::path path = f.scratch.path() / "clip.mp4";
    testing::PictureClipSpec recipe = testing::greyFramesClip(10, 10, 320, 240);
    recipe.pixel = [](int frame, int x, int y) {
        const auto grey = static_cast<std::uint8_t>(testing::greyOfFrame(frame) + ((x * 7 + y * 13) % 5));
        return testing::Rgb{grey, grey, grey};
    };
    // Only the cut case puts the index first, so that halving the file leaves it openable.
    // blankPictures needs the index after the pictures.
    recipe.indexAtStart = std::string(GetParam().name) == "CutShort";
    ASSERT_TRUE(testing::writePictureClip(path, recipe));
    GetParam().damage(path);

    f.open(path, true);
    f.player->play();
    // Thirty steps of 100 ms give a looping player many chances to report the same damage again.
    for (int step = 0; step < 30; ++step) {
        f.clock->advance(100ms);
    }
    EXPECT_EQ(f.player->currentFrame() != nullptr, GetParam().showsPictures);
    ASSERT_EQ(f.problems.size(), 1U) << "reported once, not once per round";
    EXPECT_FALSE(f.problems[0].empty());

    // Nothing is due and nothing can be decoded: the process must be at rest.
    const double before = processSeconds();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(processSeconds() - before, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    VideoPlayer, VideoPlayerDamage,
    ::testing::Values(
        DamageCase{"NotAVideo", [](const fs::path& p) { testing::writeFile(p, "not a video"); }, false},
        DamageCase{"CutShort", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }, true},
        DamageCase{"NoPictureDecodes", blankPictures, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenvale
