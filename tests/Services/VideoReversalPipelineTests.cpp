/*
 * Tests VideoReversalPipeline::createReversedVideo, which writes a copy of a source clip with its
 * frames in reverse order. Generated clips number their frames, and readClip returns the copy's
 * counters and presentation times. These are compared with the expected descending order and an
 * even spacing at the source rate. A memory budget counted in decoded frames forces the work into
 * pieces, with cuts inside a group of pictures, among B-frames and at a shared timestamp. Further
 * tests cover progress reports, the 300-second limit, sources refused before any write, sources
 * failing partway, a refused write, a stop request and a stall, and each failure must leave no
 * output in the folder.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "Services/VideoReversalPipeline.h"
#include "support/LogCapture.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::ClipSpec;
using testing::LogCapture;
using testing::ScratchFolder;

// A budget that holds `frames` decoded frames of the given size, to force the cutting into pieces.
std::size_t budgetFor(int frames, int width, int height) {
    // One YUV 4:2:0 frame with 32-byte alignment: at 64 × 48 that is 64 × 48 + 2 × 32 × 24 = 4608
    // bytes, so budgetFor(8, 64, 48) is 36 864.
    return static_cast<std::size_t>(frames) * av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 32);
}

std::vector<int> descending(int count) {
    std::vector<int> values(count);
    // Filled from the back with 0, 1, 2, …, so descending(4) is {3, 2, 1, 0}, the counters a
    // reversed four-frame clip must show.
    std::iota(values.rbegin(), values.rend(), 0);
    return values;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted, so comparisons do not depend on the order in which the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

struct ReversalCase {
    const char* name;
    ClipSpec source;
    int budgetFrames;  // 0: the default budget
    int expectedWidth;
    int expectedHeight;
    std::optional<std::pair<int, int>> expectedRate = std::nullopt;  // none: the source's
};

void PrintTo(const ReversalCase& c, std::ostream* out) {
    *out << c.name;
}

class VideoReversalOutput : public ::testing::TestWithParam<ReversalCase> {};

// The copy shows the source's frames last to first, each 1/rate after the one before, starting at 0.
TEST_P(VideoReversalOutput, ShowsTheFramesBackwardsAtTheSourceRate) {
    const ReversalCase& c = GetParam();
    ScratchFolder scratch;
    const fs::path source =
        scratch.path() / ("source." + std::string(c.source.container == "matroska" ? "mkv" : "mp4"));
    testing::writeClip(source, c.source);
    const fs::path output = scratch.path() / "source_reversed.mp4";

    LogCapture logs;
    VideoReversalPipeline::Options options;
    // Written into the copy and read back as its comment.
    options.sourceTag = "1:2:3:4";
    if (c.budgetFrames > 0) {
        options.frameMemoryBudget = budgetFor(c.budgetFrames, c.source.width, c.source.height);
    }
    // Success returns the output path itself.
    ASSERT_EQ(VideoReversalPipeline::createReversedVideo(source, output, options), output) << logs;

    const auto copy = testing::readClip(output);
    ASSERT_TRUE(copy);
    // expectedRate replaces the source rate for a source that states none.
    const auto [rateNumerator, rateDenominator] =
        c.expectedRate.value_or(std::pair(c.source.rateNumerator, c.source.rateDenominator));
    EXPECT_EQ(copy->counters, descending(c.source.frames));
    ASSERT_EQ(copy->times.size(), static_cast<std::size_t>(c.source.frames));
    for (std::size_t k = 0; k < copy->times.size(); ++k) {
        // time k × (1 / rate), exactly, in the stream's time base
        EXPECT_EQ(copy->times[k] * copy->timeBaseNumerator * rateNumerator,
                  static_cast<std::int64_t>(k) * rateDenominator * copy->timeBaseDenominator)
            << "frame " << k;
    }
    // The copy's stated rate must equal the expected one as a fraction, whatever terms it is
    // written in.
    EXPECT_EQ(copy->rateNumerator * rateDenominator, copy->rateDenominator * rateNumerator);
    EXPECT_EQ(copy->width, c.expectedWidth);
    EXPECT_EQ(copy->height, c.expectedHeight);
    EXPECT_EQ(copy->codec, "h264");
    EXPECT_EQ(copy->profile, 100);  // High
    EXPECT_EQ(copy->pixelFormat, "yuv420p");
    // The rotation is carried over as stated and not applied to the pixels; the quarter-turn case
    // still expects 64 × 48.
    EXPECT_EQ(copy->rotationDegrees, testing::readClip(source)->rotationDegrees);
    EXPECT_EQ(copy->videoStreams, 1);
    EXPECT_EQ(copy->audioStreams, 0);
    EXPECT_EQ(copy->comment, "1:2:3:4");
    // Only the source and the copy may remain, with no temporary file beside them.
    EXPECT_EQ(namesIn(scratch.path()),
              (std::vector<std::string>{source.filename().string(), "source_reversed.mp4"}));
}

// Starts from the default ClipSpec and lets the lambda change only what a case needs.
ClipSpec clip(auto&& adjust) {
    ClipSpec recipe;
    adjust(recipe);
    return recipe;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, VideoReversalOutput,
    ::testing::Values(ReversalCase{"OnePiece", clip([](ClipSpec& s) { s.frames = 12; }), 0, 64, 48},
                      ReversalCase{"WholeGroupsPerPiece", clip([](ClipSpec& s) {
                                       // Thirty frames in groups of five, under a budget of ten
                                       // frames.
                                       s.frames = 30;
                                       s.gopSize = 5;
                                   }),
                                   10, 64, 48},
                      ReversalCase{"LongGroupCutIntoParts", clip([](ClipSpec& s) {
                                       // A single 40-frame group under a budget of 7 frames, so
                                       // the group itself must be cut into parts.
                                       s.frames = 40;
                                       s.gopSize = 40;
                                   }),
                                   7, 64, 48},
                      ReversalCase{"BFramesInPieces", clip([](ClipSpec& s) {
                                       // B-frames make the decoding order differ from the showing
                                       // order, and this happens across groups of 9 under a
                                       // 6-frame budget.
                                       s.frames = 37;
                                       s.gopSize = 9;
                                       s.bFrames = 3;
                                   }),
                                   6, 64, 48},
                      ReversalCase{"BFramesInMatroska", clip([](ClipSpec& s) {
                                       // The same B-frame source as the previous case, held in
                                       // Matroska instead.
                                       s.frames = 37;
                                       s.gopSize = 9;
                                       s.bFrames = 3;
                                       s.container = "matroska";
                                   }),
                                   6, 64, 48},
                      ReversalCase{"NtscRate", clip([](ClipSpec& s) {
                                       s.frames = 20;
                                       // 30000/1001 frames a second, so the copy's times must stay
                                       // exact multiples of 1001/30000 s.
                                       s.rateNumerator = 30000;
                                       s.rateDenominator = 1001;
                                   }),
                                   0, 64, 48},
                      ReversalCase{"FilmRate", clip([](ClipSpec& s) {
                                       // A film rate with two B-frames, under a 4-frame budget.
                                       s.frames = 20;
                                       s.rateNumerator = 24000;
                                       s.rateDenominator = 1001;
                                       s.bFrames = 2;
                                   }),
                                   4, 64, 48},
                      ReversalCase{"UnstatedRateCountsAsThirty", clip([](ClipSpec& s) {
                                       // 25 frames a second, which the Matroska file does not
                                       // state; the copy is expected at 30/1.
                                       s.frames = 2;
                                       s.rateNumerator = 25;
                                       s.statesRate = false;
                                       s.container = "matroska";
                                   }),
                                   0, 64, 48, std::pair(30, 1)},
                      ReversalCase{"QuarterTurnKeepsTheCodedSizeAndTheTurn", clip([](ClipSpec& s) {
                                       // A stated quarter turn, which the copy must keep as the
                                       // same turn over the same coded size.
                                       s.frames = 6;
                                       s.rotationDegrees = 90;
                                   }),
                                   0, 64, 48},
                      ReversalCase{"OddSizeLosesItsLastColumnAndRow", clip([](ClipSpec& s) {
                                       // Raw 67 × 49 frames, which the copy cuts to even sides, 66
                                       // × 48.
                                       s.frames = 6;
                                       s.width = 67;
                                       s.height = 49;
                                       s.encoder = "rawvideo";
                                       s.container = "matroska";
                                   }),
                                   4, 66, 48},
                      ReversalCase{"OtherPixelFormatsAreConverted", clip([](ClipSpec& s) {
                                       // Raw 4:2:2 frames, which the copy must turn into yuv420p.
                                       s.frames = 6;
                                       s.pixelFormat = "yuv422p";
                                       s.encoder = "rawvideo";
                                       s.container = "matroska";
                                   }),
                                   0, 64, 48},
                      // The cut at six frames would part frames 5 and 6, shown at one time: that piece
                      // takes seven frames, one more than the budget.
                      ReversalCase{"TwoFramesShownAtOneTimeWhereAPieceIsCut", clip([](ClipSpec& s) {
                                       s.frames = 20;
                                       s.gopSize = 20;
                                       s.container = "matroska";
                                       s.sharedTimestampFrame = 6;
                                   }),
                                   6, 64, 48},
                      ReversalCase{"AudioIsLeftOut", clip([](ClipSpec& s) {
                                       // The source's audio must not reach the copy, which is
                                       // checked for zero audio streams.
                                       s.frames = 10;
                                       s.withAudio = true;
                                   }),
                                   0, 64, 48}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoReversalProgress, FourFramesReportReadingThenWritingThenDone) {
    ScratchFolder scratch;
    const fs::path source = scratch.path() / "four.mp4";
    testing::writeClip(source, clip([](ClipSpec& s) { s.frames = 4; }));
    std::vector<double> reported;
    VideoReversalPipeline::Options options;
    options.progress = [&](double value) {
        reported.push_back(value);
    };  // the run's threads take turns
    ASSERT_TRUE(
        VideoReversalPipeline::createReversedVideo(source, scratch.path() / "four_reversed.mp4", options));
    EXPECT_EQ(reported, (std::vector<double>{0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.99, 1.0}));
}

TEST(VideoReversalProgress, NeverGoesBackAcrossManyPieces) {
    ScratchFolder scratch;
    const fs::path source = scratch.path() / "long.mp4";
    testing::writeClip(source, clip([](ClipSpec& s) {
                           s.frames = 60;
                           s.gopSize = 10;
                       }));
    std::mutex mutex;
    std::vector<double> reported;
    VideoReversalPipeline::Options options;
    options.frameMemoryBudget = budgetFor(8, 64, 48);
    // Reports may come from more than one thread here, so they are gathered under a lock.
    options.progress = [&](double value) {
        std::lock_guard lock(mutex);
        reported.push_back(value);
    };
    ASSERT_TRUE(
        VideoReversalPipeline::createReversedVideo(source, scratch.path() / "long_reversed.mp4", options));
    ASSERT_FALSE(reported.empty());
    // Across pieces the value must never fall, must end at 1.0 and may reach 1.0 only once, and
    // there must be more reports than the 60 frames.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), 1.0);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), 1.0), 1);
    EXPECT_GT(reported.size(), 60u);
}

struct LengthCase {
    const char* name;
    int frames;
    int rate;  // frames per second
    double statedSeconds;
    std::optional<int> refusedAs;  // the seconds the refusal names; none when reversed
};

class VideoReversalLengthLimit : public ::testing::TestWithParam<LengthCase> {};

// The limit holds for what the container states and for what the frames last, whichever is longer: a
// header may understate a file, and the frames are what would be held and written.
TEST_P(VideoReversalLengthLimit, AllowsUpToThreeHundredSeconds) {
    const LengthCase& c = GetParam();
    ScratchFolder scratch;
    const fs::path source = scratch.path() / "stated.mp4";
    testing::writeClip(source, clip([&](ClipSpec& s) {
                           s.frames = c.frames;
                           s.rateNumerator = c.rate;
                       }));
    // Writes the stated seconds into the movie header, whatever the frames themselves last.
    testing::setMovieHeaderDuration(source, c.statedSeconds);
    ASSERT_DOUBLE_EQ(testing::readClip(source)->containerSeconds, c.statedSeconds);
    const fs::path output = scratch.path() / "stated_reversed.mp4";
    LogCapture logs;
    const auto result = VideoReversalPipeline::createReversedVideo(source, output, {});
    // A refused source writes no output, and an accepted one gives the copy.
    EXPECT_EQ(result.has_value(), !c.refusedAs) << logs;
    EXPECT_EQ(fs::exists(output), !c.refusedAs);
    std::vector<LogCapture::Line> expected;
    // The refusal names whole seconds, so 300.5 is named as 300.
    if (c.refusedAs) {
        expected.push_back({FileLogLevel::error, "❌ Video too long for reversal (" +
                                                     std::to_string(*c.refusedAs) +
                                                     "s). Maximum is 300 seconds."});
    }
    EXPECT_EQ(logs.lines(), expected);
    EXPECT_EQ(namesIn(scratch.path()).size(), c.refusedAs ? 1u : 2u) << "a refusal writes nothing";
}

// Three frames at 30 a second last 0.1 s, so the header's 300 s alone decides, and exactly 300 is
// allowed. Four hundred frames at one a second last 400 s, and that length is named even though
// the header says 10.
INSTANTIATE_TEST_SUITE_P(Lengths, VideoReversalLengthLimit,
                         ::testing::Values(LengthCase{"Exactly300", 3, 30, 300.0, std::nullopt},
                                           LengthCase{"HalfASecondMore", 3, 30, 300.5, 300},
                                           LengthCase{"FramesLastingLongerThanTheHeaderSays", 400, 1, 10.0,
                                                      400}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    // Makes the source in the folder and returns its path.
    fs::path (*make)(const fs::path& folder);
    std::vector<testing::LogCapture::Line> lines;
};

class VideoReversalRefusedSource : public ::testing::TestWithParam<RefusedCase> {};

// Checked before anything is written: an earlier copy at the output stays as it was.
TEST_P(VideoReversalRefusedSource, TouchesNoFile) {
    const RefusedCase& c = GetParam();
    ScratchFolder scratch;
    const fs::path source = c.make(scratch.path());
    const fs::path output = scratch.path() / "copy_reversed.mp4";
    // An earlier copy at the output path must still read the same after a refusal.
    testing::writeFile(output, "an earlier copy");
    const auto before = namesIn(scratch.path());
    LogCapture logs;
    EXPECT_EQ(VideoReversalPipeline::createReversedVideo(source, output, {}), std::nullopt);
    std::vector<testing::LogCapture::Line> expected = c.lines;
    for (auto& line : expected) {
        // Expected messages ending in ": " are completed here with the source path, so the cases
        // list them without it.
        if (line.message.ends_with(": ")) {
            line.message += source.string();
        }
    }
    EXPECT_EQ(logs.lines(), expected);
    EXPECT_EQ(namesIn(scratch.path()), before);
    EXPECT_EQ(testing::readFile(output), "an earlier copy");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, VideoReversalRefusedSource,
    ::testing::Values(
        RefusedCase{"Missing",
                    [](const fs::path& folder) { return folder / "gone.mp4"; },
                    {{FileLogLevel::error, "🎬 Source video file does not exist: "}}},
        RefusedCase{"Unreadable",
                    [](const fs::path& folder) {
                        // a folder cannot be read as a file, whoever runs the test
                        fs::create_directory(folder / "folder.mp4");
                        // This refusal logs a warning after its error line, and both must appear
                        // in that order.
                        return folder / "folder.mp4";
                    },
                    {{FileLogLevel::error, "🎬 Source video file not readable (permission denied): "},
                     {FileLogLevel::warning, "🎬 User should re-select video in Settings"}}},
        RefusedCase{"WithoutVideoTrack",
                    [](const fs::path& folder) {
                        // A clip with audio and no video stream.
                        testing::writeClip(folder / "sound.mp4", clip([](ClipSpec& s) {
                                               s.withVideo = false;
                                               s.withAudio = true;
                                           }));
                        return folder / "sound.mp4";
                    },
                    {{FileLogLevel::error, "🎬 No video track found in source video"}}},
        RefusedCase{
            "RateBelowOnePerSecond",
            [](const fs::path& folder) {
                // A rate of 1/2 is 0.5 frames a second, below the floor of one.
                testing::writeClip(folder / "slow.mp4", clip([](ClipSpec& s) {
                                       s.frames = 3;
                                       s.rateNumerator = 1;
                                       s.rateDenominator = 2;
                                   }));
                return folder / "slow.mp4";
            },
            {{FileLogLevel::error,
              "🎬 Error creating reversed video: the frame rate (0.500000 per second) is below one frame "
              "per second"}}},
        RefusedCase{
            "DurationUnknown",
            [](const fs::path& folder) {
                // a bare H.264 stream states no duration
                testing::writeClip(folder / "bare.h264", clip([](ClipSpec& s) { s.container = "h264"; }));
                return folder / "bare.h264";
            },
            {{FileLogLevel::error, "🎬 Error creating reversed video: the duration of the video is unknown"}}},
        RefusedCase{"PlaylistPosingAsAVideo",
                    [](const fs::path& folder) {
                        // it would have the reverser read another file of the user's
                        testing::writeClip(folder / "private.mp4", clip([](ClipSpec&) {}));
                        // An HLS playlist under an .mp4 name that points at another clip in the
                        // folder; it is expected to be refused as Invalid argument.
                        testing::writeFile(folder / "list.mp4",
                                           "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.4,\nfile://" +
                                               (folder / "private.mp4").string() + "\n#EXT-X-ENDLIST\n");
                        return folder / "list.mp4";
                    },
                    {{FileLogLevel::error, "🎬 Error creating reversed video: Invalid argument"}}},
        RefusedCase{"NotAVideo",
                    [](const fs::path& folder) {
                        // Plain text under a video file name.
                        testing::writeFile(folder / "notes.mp4", "just some words");
                        return folder / "notes.mp4";
                    },
                    {{FileLogLevel::error,
                      "🎬 Error creating reversed video: Invalid data found when processing input"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
    const char* name;
    fs::path (*make)(const fs::path& folder);
    const char* failure;
};

class VideoReversalBrokenSource : public ::testing::TestWithParam<BrokenCase> {};

// A source that cannot be read to its end gives no copy at all, never a shortened one.
TEST_P(VideoReversalBrokenSource, FailsAndLeavesNoCopy) {
    const BrokenCase& c = GetParam();
    ScratchFolder scratch;
    const fs::path source = c.make(scratch.path());
    const fs::path output = scratch.path() / "broken_reversed.mp4";
    LogCapture logs;
    EXPECT_EQ(VideoReversalPipeline::createReversedVideo(source, output, {}), std::nullopt);
    EXPECT_TRUE(logs.contains(FileLogLevel::error, c.failure)) << logs;
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "🎬 Failed to create reversed video")) << logs;
    // Only the source may remain, with no partial copy and no temporary file.
    EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{source.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Sources, VideoReversalBrokenSource,
                         ::testing::Values(BrokenCase{"CutShort",
                                                      [](const fs::path& folder) {
                                                          const fs::path path = folder / "cut.mp4";
                                                          testing::writeClip(path, clip([](ClipSpec& s) {
                                                                                 s.frames = 30;
                                                                                 s.moovFirst = true;
                                                                             }));
                                                          // With the index first, keeping 60 percent leaves
                                                          // the clip openable, while the frames past the cut
                                                          // are missing.
                                                          fs::resize_file(path, fs::file_size(path) * 6 / 10);
                                                          return path;
                                                      },
                                                      "🎬 Reader failed: "},
                                           BrokenCase{"FrameTheDecoderRejects",
                                                      [](const fs::path& folder) {
                                                          const fs::path path = folder / "damaged.mkv";
                                                          testing::writeClip(path, clip([](ClipSpec& s) {
                                                                                 s.frames = 12;
                                                                                 s.encoder = "rawvideo";
                                                                                 s.container = "matroska";
                                                                                 // Raw frame 5 is written damaged, so decoding fails
                                                                                 // partway through the clip.
                                                                                 s.damagedFrame = 5;
                                                                             }));
                                                          return path;
                                                      },
                                                      "🎬 Reader failed: "}),
                         [](const auto& info) { return std::string(info.param.name); });

// Files this process writes may not grow past `bytes` while it lives; a write past it fails (EFBIG)
// instead of ending the process.
class FileSizeLimit {
public:
    // The signal is set to be ignored in the initializer, before the limit is lowered, and the old
    // handler is kept for the destructor.
    explicit FileSizeLimit(rlim_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit changes; the hard limit stays as it was.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the handler, so no write can exceed the low limit once the
    // signal's old action is back.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // Not copyable, since each instance restores the saved limit and handler once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int);
};

TEST(VideoReversalWriter, AWriteTheFileSystemRefusesLeavesNoCopy) {
    ScratchFolder scratch;
    const fs::path source = scratch.path() / "clip.mp4";
    testing::writeClip(source, clip([](ClipSpec& s) { s.frames = 30; }));
    const fs::path output = scratch.path() / "clip_reversed.mp4";
    LogCapture logs;
    {
        // The block ends the limit before the logs and the folder are checked below.
        const FileSizeLimit full(512);
        EXPECT_EQ(VideoReversalPipeline::createReversedVideo(source, output, {}), std::nullopt);
    }
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "🎬 Writer failed: ")) << logs;
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "🎬 Failed to create reversed video")) << logs;
    EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{source.filename().string()});
}

TEST(VideoReversalStop, EndsWithoutACopyOrAFailureLine) {
    ScratchFolder scratch;
    const fs::path source = scratch.path() / "clip.mp4";
    testing::writeClip(source, clip([](ClipSpec& s) {
                           s.frames = 40;
                           s.gopSize = 5;
                       }));
    std::atomic<int> polls = 0;
    VideoReversalPipeline::Options options;
    // A five-frame budget over groups of five splits the 40 frames into pieces.
    options.frameMemoryBudget = budgetFor(5, 64, 48);
    // Returns true from the 51st poll on. The counter is atomic, so any thread may poll.
    options.shouldStop = [&] {
        return ++polls > 50;
    };
    LogCapture logs;
    EXPECT_EQ(
        VideoReversalPipeline::createReversedVideo(source, scratch.path() / "clip_reversed.mp4", options),
        std::nullopt);
    // Stopping on request is not a failure, so no error line may be logged.
    EXPECT_FALSE(logs.contains(FileLogLevel::error, "")) << logs;
    EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"clip.mp4"});
}

// A run held up anywhere (here in the progress report, which the run's own threads make) fails once nothing
// has moved on for the limit, so that whoever waits for the copy, a lock among them, is answered.
TEST(VideoReversalStall, ARunThatMakesNoProgressFailsWithItsLineAndLeavesNoCopy) {
    ScratchFolder scratch;
    const fs::path source = scratch.path() / "clip.mp4";
    testing::writeClip(source, clip([](ClipSpec& s) { s.frames = 40; }));
    // Only the first report sleeps; exchange makes that hold whichever thread reports first.
    std::atomic<bool> firstReport = true;
    VideoReversalPipeline::Options options;
    // 200 ms without progress ends the run, far less than the 1500 ms the first report holds it
    // up.
    options.stallLimit = std::chrono::milliseconds(200);
    options.progress = [&](double) {
        if (firstReport.exchange(false)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
    };
    LogCapture logs;
    EXPECT_EQ(
        VideoReversalPipeline::createReversedVideo(source, scratch.path() / "clip_reversed.mp4", options),
        std::nullopt);
    // Exactly these two lines, in this order: the stall, then the general failure.
    EXPECT_EQ(logs.lines(), (std::vector<LogCapture::Line>{
                                {FileLogLevel::error, "🎬 Reversal made no progress for 200 ms; giving up"},
                                {FileLogLevel::error, "🎬 Failed to create reversed video"}}));
    EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"clip.mp4"});
}

}  // namespace
}  // namespace lumenvale
