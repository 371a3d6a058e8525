/*
 * Drives VideoReverser through its request call and checks the copies it writes, the progress it
 * reports and the answers it gives. Ask wraps one request and collects the progress values and the
 * final path in shared state, so the callbacks may run on the reverser's own thread. HeldWorker
 * parks that thread inside a completion callback, so later requests queue up behind it. Sources
 * are test clips with frame counters, which framesOf and countdown use to check that the copy
 * shows the frames in reverse order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Services/VideoReverser.h"
#include "support/LogCapture.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::ClipSpec;
using testing::LogCapture;
using testing::ScratchFolder;
using Path = VideoReverser::Path;

// One request to the reverser, with what it reported.
class Ask {
public:
    // The state lives in a shared_ptr that both callbacks capture. A report or answer that arrives
    // after this Ask is gone, as with a temporary whose result was already read, still has
    // somewhere to write.
    Ask(VideoReverser& reverser, const Path& source, bool wantsProgress = true)
        : state_(std::make_shared<State>()) {
        // Left empty when wantsProgress is false, so the reverser gets no progress callback at
        // all.
        VideoReverser::Progress progress;
        if (wantsProgress) {
            progress = [state = state_](double value) {
                std::lock_guard lock(state->mutex);
                state->progress.push_back(value);
            };
        }
        // The future is taken before the request is made, because the answer may be set on the
        // worker thread before getReversedVideo returns.
        result_ = state_->done.get_future();
        reverser.getReversedVideo(source, progress, [state = state_](std::optional<Path> result) {
            state->done.set_value(std::move(result));
        });
    }

    // Waits up to 60 s and records a failure if no answer has come. Call it once only, because a
    // std::future can be read only once.
    std::optional<Path> result() {
        EXPECT_EQ(result_.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return result_.get();
    }
    // Returns a copy taken under the lock, because reports may still be arriving from the worker.
    std::vector<double> progress() const {
        std::lock_guard lock(state_->mutex);
        return state_->progress;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<double> progress;
        std::promise<std::optional<Path>> done;
    };
    std::shared_ptr<State> state_;
    std::future<std::optional<Path>> result_;
};

// Keeps the reverser's worker busy until let go, so that the requests made meanwhile are handled one
// right after the other. It holds the worker in the answer to a request for a missing file.
class HeldWorker {
public:
    // Asks for a file that does not exist and waits until the completion callback runs. That
    // callback then blocks on release_ and holds the reverser's worker until letGo. The callback
    // captures this, so the HeldWorker must stay alive until it is let go.
    HeldWorker(VideoReverser& reverser, const Path& missing) {
        auto entered = entered_.get_future();
        reverser.getReversedVideo(missing, {}, [this, release = release_.get_future().share()](auto) {
            entered_.set_value();
            release.wait();
        });
        if (entered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the reverser's worker never answered the request that holds it";
        }
    }
    // Also lets go on destruction, so a test that stops before calling letGo does not leave the
    // worker blocked.
    ~HeldWorker() { letGo(); }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    // released_ guards the call because a promise may be fulfilled only once, and the destructor
    // calls this again after a test's own letGo.
    void letGo() {
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
    }

private:
    std::promise<void> entered_;
    std::promise<void> release_;
    bool released_ = false;
};

// Frame numbers as the copy shows them.
std::vector<int> framesOf(const Path& copy) {
    // Empty when the clip cannot be read, so a missing or broken copy never equals a countdown.
    auto clip = testing::readClip(copy);
    return clip ? clip->counters : std::vector<int>{};
}

// Frame numbers in reverse order: countdown(4) gives {3, 2, 1, 0}, which is what a reversed copy
// of a 4-frame source should show.
std::vector<int> countdown(int from) {
    std::vector<int> values;
    for (int k = from - 1; k >= 0; --k) {
        values.push_back(k);
    }
    return values;
}

// A made copy reports its progress and ends at exactly one 1.0; an existing one only 1.0.
bool wasGenerated(const std::vector<double>& progress) {
    // A single report such as {1.0} counts as an existing copy, not a made one.
    return progress.size() > 1 && progress.back() == 1.0;
}

class VideoReverserService : public ::testing::Test {
protected:
    // Writes under a temporary name and then renames, so the source path ends up naming a new file
    // rather than holding rewritten bytes.
    void writeSource(const Path& path, int frames) {
        ClipSpec recipe;
        recipe.frames = frames;
        recipe.gopSize = 6;
        Path made = path;
        made += ".new";
        testing::writeClip(made, recipe);
        fs::rename(made, path);  // a new file under the old name, as the app stores a chosen video
    }

    // Declared before the paths that are built from its folder, so it is initialised first.
    ScratchFolder scratch;
    Path cache = scratch.path() / "VideoCache";
    Path source = scratch.path() / "lockscreen_background.mp4";
    // The name the tests expect: the source's stem plus _reversed.mp4, inside cache.
    Path copy = cache / "lockscreen_background_reversed.mp4";
};

// The first request makes the copy and reports progress. The second gets the same path with only a
// final 1.0, and the file's write time stays unchanged.
TEST_F(VideoReverserService, MakesTheCopyThenServesItFromMemory) {
    writeSource(source, 10);
    VideoReverser reverser{VideoReverserFiles(cache)};
    Ask first(reverser, source);
    ASSERT_EQ(first.result(), copy);
    EXPECT_TRUE(wasGenerated(first.progress())) << ::testing::PrintToString(first.progress());
    EXPECT_EQ(framesOf(copy), countdown(10));

    const auto written = fs::last_write_time(copy);
    Ask again(reverser, source);
    EXPECT_EQ(again.result(), copy);
    EXPECT_EQ(again.progress(), std::vector<double>{1.0});
    EXPECT_EQ(fs::last_write_time(copy), written);
}

// The first reverser is destroyed before the second is built, so the second can learn of the copy
// only from the cache folder.
TEST_F(VideoReverserService, AdoptsAPlayableCopyOfTheSameFileFromDisk) {
    writeSource(source, 8);
    {
        VideoReverser earlier{VideoReverserFiles(cache)};
        ASSERT_EQ(Ask(earlier, source).result(), copy);
    }
    VideoReverser restarted{VideoReverserFiles(cache)};
    Ask ask(restarted, source);
    EXPECT_EQ(ask.result(), copy);
    EXPECT_EQ(ask.progress(), std::vector<double>{1.0});
}

struct StaleCopyCase {
    const char* name;
    // Changes the finished copy on disk between two requests.
    void (*spoil)(const Path& copy);
    bool restart;  // met on disk by a new reverser rather than remembered by the same one
};

class VideoReverserStaleCopy : public VideoReverserService,
                               public ::testing::WithParamInterface<StaleCopyCase> {};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const StaleCopyCase& c, std::ostream* out) {
    *out << c.name;
}

// Whatever happened to the copy behind the reverser's back, the next request makes a good one.
TEST_P(VideoReverserStaleCopy, IsMadeAgain) {
    writeSource(source, 8);
    auto reverser = std::make_unique<VideoReverser>(VideoReverserFiles(cache));
    ASSERT_EQ(Ask(*reverser, source).result(), copy);
    GetParam().spoil(copy);
    // With restart, the first reverser is destroyed and a new one over the same cache folder sees
    // only the spoiled file.
    if (GetParam().restart) {
        reverser.reset();
        reverser = std::make_unique<VideoReverser>(VideoReverserFiles(cache));
    }
    Ask ask(*reverser, source);
    EXPECT_EQ(ask.result(), copy);
    EXPECT_TRUE(wasGenerated(ask.progress())) << ::testing::PrintToString(ask.progress());
    EXPECT_EQ(framesOf(copy), countdown(8));
}

// Unfinished truncates the copy to 100 bytes, and NotAVideo overwrites it with text. The last
// argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Copies, VideoReverserStaleCopy,
    ::testing::Values(
        StaleCopyCase{"Deleted", [](const Path& copy) { fs::remove(copy); }, false},
        StaleCopyCase{"DeletedBeforeARestart", [](const Path& copy) { fs::remove(copy); }, true},
        StaleCopyCase{"Unfinished", [](const Path& copy) { fs::resize_file(copy, 100); }, true},
        StaleCopyCase{"NotAVideo", [](const Path& copy) { testing::writeFile(copy, "not a video at all"); },
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// A new video copied over the old one's path must not be served the old one's copy, from memory or disk.
TEST_F(VideoReverserService, AVideoStoredUnderTheSamePathGetsItsOwnCopy) {
    writeSource(source, 8);
    {
        VideoReverser earlier{VideoReverserFiles(cache)};
        ASSERT_EQ(Ask(earlier, source).result(), copy);
    }
    VideoReverser reverser{VideoReverserFiles(cache)};
    ASSERT_EQ(Ask(reverser, source).result(), copy);  // adopted

    // Five frames replace eight under the same path while this reverser still remembers the old
    // copy, and it must make a new one.
    writeSource(source, 5);
    Ask ask(reverser, source);
    EXPECT_EQ(ask.result(), copy);
    EXPECT_TRUE(wasGenerated(ask.progress()));
    EXPECT_EQ(framesOf(copy), countdown(5));

    // Replaced again, and this time seen only by a new reverser that reads the cache folder.
    writeSource(source, 7);
    VideoReverser restarted{VideoReverserFiles(cache)};
    Ask fromDisk(restarted, source);
    EXPECT_EQ(fromDisk.result(), copy);
    EXPECT_EQ(framesOf(copy), countdown(7));
}

TEST_F(VideoReverserService, ASourceReplacedWhileItIsReversedIsReversedAgain) {
    // Forty frames keep the generation running long enough for the first progress report to arrive
    // mid-way.
    writeSource(source, 40);
    VideoReverser reverser{VideoReverserFiles(cache)};
    bool replaced = false;
    std::promise<std::optional<Path>> done;
    // The first report comes while the generation runs: the new file lands in the middle of it.
    reverser.getReversedVideo(
        source,
        [&](double) {
            // Only the first report replaces the source. A nine-frame copy at the end shows that
            // the reverser noticed the change and reversed the new file.
            if (!replaced) {
                replaced = true;
                writeSource(source, 9);
            }
        },
        [&](std::optional<Path> result) { done.set_value(result); });
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(result.get(), copy);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(framesOf(copy), countdown(9));
}

// All three requests are made while the worker is held, so they are pending together. The later
// two join the first generation and so receive no progress reports.
TEST_F(VideoReverserService, OneGenerationIsSharedWithEveryoneAskingMeanwhile) {
    writeSource(source, 30);
    VideoReverser reverser{VideoReverserFiles(cache)};
    HeldWorker held(reverser, scratch.path() / "missing.mp4");
    Ask starter(reverser, source);
    Ask second(reverser, source);
    Ask third(reverser, source);
    held.letGo();
    EXPECT_EQ(starter.result(), copy);
    EXPECT_EQ(second.result(), copy);
    EXPECT_EQ(third.result(), copy);
    EXPECT_TRUE(wasGenerated(starter.progress()));
    EXPECT_TRUE(second.progress().empty());
    EXPECT_TRUE(third.progress().empty());
}

// The source is plain text, so generation fails. The joined request also gets nullopt, and an
// error is logged. After a real clip replaces the source, the next request succeeds.
TEST_F(VideoReverserService, AFailedGenerationAnswersEveryoneWithNoneAndIsTriedAgainNextTime) {
    testing::writeFile(source, "not a video");
    VideoReverser reverser{VideoReverserFiles(cache)};
    LogCapture logs;
    HeldWorker held(reverser, scratch.path() / "missing.mp4");
    Ask starter(reverser, source);
    Ask joined(reverser, source);
    held.letGo();
    EXPECT_EQ(starter.result(), std::nullopt);
    EXPECT_EQ(joined.result(), std::nullopt);
    EXPECT_TRUE(joined.progress().empty());
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "🎬 Error creating reversed video: ")) << logs;

    writeSource(source, 4);
    Ask retry(reverser, source);
    EXPECT_EQ(retry.result(), copy);
    // For a 4-frame source, the test expects eight even steps of 0.125, then 0.99, then the final
    // 1.0.
    EXPECT_EQ(retry.progress(),
              (std::vector<double>{0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.99, 1.0}));
}

// One generation at a time, and each request gets the copy of the source it asked for.
TEST_F(VideoReverserService, RequestsForAnotherSourceWaitTheirTurn) {
    const Path other = scratch.path() / "other.mp4";
    writeSource(source, 24);
    writeSource(other, 7);
    VideoReverser reverser{VideoReverserFiles(cache)};
    HeldWorker held(reverser, scratch.path() / "missing.mp4");
    Ask first(reverser, source);
    Ask second(reverser, other);
    // Comes after a request for another source, yet still joins the first generation, as its empty
    // progress shows.
    Ask firstAgain(reverser, source);
    held.letGo();
    EXPECT_EQ(first.result(), copy);
    EXPECT_EQ(second.result(), cache / "other_reversed.mp4");
    EXPECT_EQ(firstAgain.result(), copy);
    EXPECT_TRUE(wasGenerated(second.progress()));
    EXPECT_TRUE(firstAgain.progress().empty());  // joined the first generation
    EXPECT_EQ(framesOf(copy), countdown(24));
    EXPECT_EQ(framesOf(cache / "other_reversed.mp4"), countdown(7));
}

TEST_F(VideoReverserService, ClearingTheCacheDeletesTheRememberedCopy) {
    writeSource(source, 4);
    VideoReverser reverser{VideoReverserFiles(cache)};
    ASSERT_EQ(Ask(reverser, source).result(), copy);
    // The next request must make the copy anew instead of answering from memory.
    reverser.clearCache();
    Ask ask(reverser, source);  // handled after the clearing
    EXPECT_EQ(ask.result(), copy);
    EXPECT_TRUE(wasGenerated(ask.progress()));
}

TEST_F(VideoReverserService, WithoutADataFolderTheCopyGoesNextToItsSource) {
    writeSource(source, 4);
    // With no cache folder, the copy is expected next to its source, in the scratch folder itself.
    VideoReverser reverser{VideoReverserFiles(std::nullopt)};
    EXPECT_EQ(Ask(reverser, source).result(), scratch.path() / "lockscreen_background_reversed.mp4");
}

TEST_F(VideoReverserService, CopiesLeftUnfinishedByAnEarlierRunAreRemovedAtStart) {
    // Only the .part file, left by an unfinished write, must go at start-up. The finished-looking
    // copy must survive.
    testing::writeFile(cache / "old_reversed.mp4.part", "x");
    testing::writeFile(cache / "keep_reversed.mp4", "x");
    VideoReverser reverser{VideoReverserFiles(cache)};
    Ask(reverser, scratch.path() / "missing.mp4").result();  // after the start-up work
    EXPECT_FALSE(fs::exists(cache / "old_reversed.mp4.part"));
    EXPECT_TRUE(fs::exists(cache / "keep_reversed.mp4"));
}

// These two calls leave .part files alone. cleanupOldReversedVideos removes the other
// _reversed.mp4 file, and deleteAllReversedVideos also removes notes_reversed.txt.
TEST(VideoReverserFilesUnfinished, CleanUpAndDeleteAllLeaveACopyBeingWritten) {
    ScratchFolder scratch;
    VideoReverserFiles files(scratch.path() / "VideoCache");
    const auto cache = *files.cacheDirectory();
    testing::writeFile(cache / "clip_reversed.mp4.part", "x");
    testing::writeFile(cache / "old_reversed.mp4", "x");
    testing::writeFile(cache / "notes_reversed.txt", "x");
    files.cleanupOldReversedVideos(std::nullopt);
    EXPECT_TRUE(fs::exists(cache / "clip_reversed.mp4.part"));
    EXPECT_FALSE(fs::exists(cache / "old_reversed.mp4"));
    files.deleteAllReversedVideos();
    EXPECT_TRUE(fs::exists(cache / "clip_reversed.mp4.part"));
    EXPECT_FALSE(fs::exists(cache / "notes_reversed.txt"));
}

}  // namespace
}  // namespace lumenvale
