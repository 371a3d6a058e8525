/*
 * Tests VideoBackgroundView as the lock screen hosts it, inside a magenta parent, using generated
 * clips from BackgroundFixture and pixels read back from the painted widgets. The tests cover
 * normal and bounce loops, with a good, missing or damaged reversed copy, and check the order of
 * the frames shown. They check how two views split a picture that spans two screens, when views
 * share one decoder, and how GIFs are stretched. Further tests cover missing, unreadable and
 * truncated files and the logs these produce, and opacity. Frames are identified through
 * greyOfFrame and greyShown, so each generated frame has its own grey level.
 */
#include <gtest/gtest.h>

#include <sys/fsuid.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Features/Lock/BackgroundTestSupport.h"
#include "Features/Lock/VideoBackgroundView.h"
#include "Services/BackgroundFileCheck.h"
#include "Services/VideoPlayback/BounceLoopController.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::BackgroundFixture;
using testing::PictureClipSpec;
using testing::Rgb;

// Joins the frame numbers with spaces for failure messages.
std::string describe(const std::vector<int>& frames) {
    std::string text;
    for (int frame : frames) {
        text += std::to_string(frame) + " ";
    }
    return text;
}

// A view inside a parent of a known colour, as the overlay window hosts it.
struct Hosted {
    // Declared before view because the view's initialiser takes &parent. The parent, as the Qt
    // parent, also deletes the view when it is destroyed.
    QWidget parent;
    VideoBackgroundView* view;

    // The span is left empty for a view that shows the whole picture. A span is given when the
    // view shows one screen's part of a shared picture.
    Hosted(const fs::path& path, VideoLoopType loop, QSize size,
           std::optional<ScreenSpanInfo> span = std::nullopt)
        : view(new VideoBackgroundView(path, loop, span, &parent)) {
        // A magenta background makes any spot the view leaves unpainted easy to tell apart from
        // clip colours.
        parent.setAutoFillBackground(true);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, QColor(255, 0, 255));
        parent.setPalette(palette);
        parent.resize(size);
        view->setGeometry(QRect(QPoint(0, 0), size));
        parent.show();
    }
};

TEST(VideoBackgroundView, ANormalLoopPaintsTheFramesInOrderRoundAndRound) {
    BackgroundFixture f;
    const fs::path path = f.clip("lockscreen_background.mp4", testing::greyFramesClip(5));
    Hosted hosted(path, VideoLoopType::normal, {64, 48});

    const std::vector<int> seen = testing::watchFrames(*hosted.view, 1800ms);
    ASSERT_GE(seen.size(), 8U) << describe(seen);
    EXPECT_EQ(seen.front(), 0) << describe(seen);
    int wraps = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // The difference is taken modulo 5, so the wrap from 4 to 0 counts as a step of 1: (0 - 4
        // + 5) % 5 = 1.
        const int step = (seen[i] - seen[i - 1] + 5) % 5;
        EXPECT_TRUE(step == 1 || step == 2)
            << "from " << seen[i - 1] << " to " << seen[i] << " in " << describe(seen);
        // A drop in frame number marks one pass through the end of the clip. Two wraps need at
        // least three passes in 1.8 s.
        wraps += seen[i] < seen[i - 1] ? 1 : 0;
    }
    EXPECT_GE(wraps, 2) << describe(seen);
    EXPECT_TRUE(f.reverser->calls.empty()) << "a plain loop needs no reversed copy";
}

// Up to the last frame, back down to the first with the reversed copy, and up again: frames change by
// one (or two, when a look at the screen came late) in the direction of the pass.
void expectBackAndForth(const std::vector<int>& seen, int last) {
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0) << describe(seen);
    int direction = 1;
    int turns = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        const int step = seen[i] - seen[i - 1];
        // A step against the current direction is a turn. With last 9, the sequence 8, 9, 8 turns
        // from 9 and is accepted.
        if (step * direction < 0) {
            // Turning is only allowed at an end: the reverse side starts 0.3 s into its pass.
            EXPECT_EQ(seen[i - 1], direction > 0 ? last : 0) << "turned early in " << describe(seen);
            direction = -direction;
            ++turns;
            continue;
        }
        EXPECT_TRUE(step * direction == 1 || step * direction == 2) << "at " << i << " in " << describe(seen);
    }
    EXPECT_GE(turns, 2) << describe(seen);
}

TEST(VideoBackgroundView, ABounceLoopPaintsTheFramesForwardsThenBackwardsFromTheReversedCopy) {
    BackgroundFixture f;
    const fs::path path = f.clip("lockscreen_background.mp4", testing::greyFramesClip(10));
    PictureClipSpec reversed = testing::greyFramesClip(10);
    // Frame i of the reversed copy holds the grey of frame 9 - i. Backward playback then reports
    // the forward frame numbers, which lets one checker follow both passes.
    reversed.pixel = [](int frame, int, int) {
        const std::uint8_t grey = testing::greyOfFrame(9 - frame);
        return Rgb{grey, grey, grey};
    };
    // Writes the copy where the reverser would put it, so the view finds it ready and no
    // generation is needed.
    ASSERT_TRUE(testing::writePictureClip(f.reverser->files.reversedVideoURL(path), reversed));
    testing::LogCapture logs;

    Hosted hosted(path, VideoLoopType::bounce, {64, 48});
    expectBackAndForth(testing::watchFrames(*hosted.view, 2600ms), 9);
    ASSERT_NE(hosted.view->playback(), nullptr);
    ASSERT_NE(hosted.view->playback()->bounce(), nullptr);
    EXPECT_NE(hosted.view->playback()->bounce()->reversePlayer(), nullptr);
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

// Here no copy exists, so the view must ask the reverser for one. The test then fails that
// generation.
TEST(VideoBackgroundView, ABounceLoopWithoutAReversedCopyRestartsForwardAndSaysWhy) {
    BackgroundFixture f;
    const fs::path path = f.clip("lockscreen_background.mp4", testing::greyFramesClip(5));
    testing::LogCapture logs;

    Hosted hosted(path, VideoLoopType::bounce, {64, 48});
    // Waits until exactly one generation is pending before failing it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.reverser->waitingCount() == 1; }, 5000));
    f.reverser->finishGenerations(false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return logs.contains(FileLogLevel::warning,
                                 "🎬 No reversed video available, will restart forward");
        },
        5000));
    const std::vector<int> seen = testing::watchFrames(*hosted.view, 1400ms);
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), 4) != seen.end()) << describe(seen);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // A frame may only go up, or drop to 0 or 1 when playback restarts from the start.
        EXPECT_TRUE(seen[i] > seen[i - 1] || seen[i] <= 1)
            << "only forwards, from the start again: " << describe(seen);
    }
}

// The reversed copy is text rather than video, so opening it fails while the forward video keeps
// playing.
TEST(VideoBackgroundView, ABounceLoopWithADamagedReversedCopyKeepsShowingTheForwardVideo) {
    BackgroundFixture f;
    const fs::path path = f.clip("lockscreen_background.mp4", testing::greyFramesClip(5));
    testing::writeFile(f.reverser->files.reversedVideoURL(path), "cut short by a crash");
    testing::LogCapture logs;

    Hosted hosted(path, VideoLoopType::bounce, {64, 48});
    // Waits for the first grey frame, so the blank count only covers time after playback has
    // begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return testing::greyShown(*hosted.view) >= 0; }, 5000));
    int blank = 0;
    std::vector<int> seen;
    const auto end = std::chrono::steady_clock::now() + 1400ms;
    while (std::chrono::steady_clock::now() < end) {
        QTest::qWait(10);
        const int frame = testing::greyShown(*hosted.view);
        blank += frame < 0 ? 1 : 0;
        // greyShown returns a negative value when no frame grey is painted. Such samples are
        // counted as blank, and only changes of frame are recorded.
        if (frame >= 0 && (seen.empty() || seen.back() != frame)) {
            seen.push_back(frame);
        }
    }
    EXPECT_EQ(blank, 0) << describe(seen);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i] > seen[i - 1] || seen[i] <= 1) << "only forwards: " << describe(seen);
    }
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "🎬 Video playback failed: ")) << logs;
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "🎬 No reversed video available, will restart forward"))
        << logs;
}

// The picture function gets pixel coordinates and the bounding box size. firstShows and
// secondShows are the colours expected anywhere on each screen.
struct SpanCase {
    const char* name;
    const char* file;
    // Two screens, y growing upwards.
    ScreenRect first;
    ScreenRect second;
    // The picture over the whole bounding box, and the colour each screen should show.
    std::function<Rgb(int x, int y, int width, int height)> picture;
    Rgb firstShows;
    Rgb secondShows;
};

void PrintTo(const SpanCase& c, std::ostream* out) {
    *out << c.name;
}

// Offsets are measured from the bounding box's minimum corner. For SideBySide the box is 192x48,
// and the second screen's x offset is 96.
ScreenSpanInfo spanOf(const ScreenRect& screen, const ScreenRect& a, const ScreenRect& b) {
    const double minX = std::min(a.minX(), b.minX());
    const double minY = std::min(a.minY(), b.minY());
    return {screen, screen.minX() - minX, screen.minY() - minY, std::max(a.maxX(), b.maxX()) - minX,
            std::max(a.maxY(), b.maxY()) - minY};
}

// Allows 40 per channel, so encoded colours such as 230, 20, 20 still match red.
bool near(QRgb painted, Rgb expected) {
    return std::abs(qRed(painted) - expected.red) < 40 && std::abs(qGreen(painted) - expected.green) < 40 &&
           std::abs(qBlue(painted) - expected.blue) < 40;
}

class VideoBackgroundSpan : public ::testing::TestWithParam<SpanCase> {};

// Both views use one file sized to the bounding box, and each must paint only its own part of it.
TEST_P(VideoBackgroundSpan, EachScreenShowsItsOwnPartOfOnePicture) {
    const SpanCase& c = GetParam();
    BackgroundFixture f;
    const ScreenSpanInfo firstSpan = spanOf(c.first, c.first, c.second);
    const ScreenSpanInfo secondSpan = spanOf(c.second, c.first, c.second);
    PictureClipSpec recipe;
    // Both spans share the same totals, so either gives the size of the whole picture.
    recipe.width = static_cast<int>(firstSpan.totalWidth);
    recipe.height = static_cast<int>(firstSpan.totalHeight);
    recipe.frameCount = 3;
    // Ignores the frame number, so all three frames are the same picture.
    recipe.pixel = [&](int, int x, int y) {
        return c.picture(x, y, recipe.width, recipe.height);
    };
    const fs::path path = f.clip(c.file, recipe);

    Hosted first(path, VideoLoopType::normal, QSize(c.first.width, c.first.height), firstSpan);
    Hosted second(path, VideoLoopType::normal, QSize(c.second.width, c.second.height), secondSpan);
    for (Hosted* screen : {&first, &second}) {
        const Rgb expected = screen == &first ? c.firstShows : c.secondShows;
        QWidget& view = *screen->view;
        // Checks 3 px in from the top-left, 4 px in from the bottom-right, and the centre, so an
        // offset or a partial crop shows up.
        for (QPoint at : {QPoint(3, 3), QPoint(view.width() - 4, view.height() - 4), view.rect().center()}) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return near(testing::paintedAt(view, at.x(), at.y()), expected); }, 5000))
                << (screen == &first ? "first" : "second") << " screen at " << at.x() << "," << at.y()
                << " shows " << std::hex << testing::paintedAt(view, at.x(), at.y());
        }
    }
    // GIFs are not played through a shared playback, so the shared-decoder check only applies to
    // video files.
    if (!isGifPath(c.file)) {
        EXPECT_EQ(first.view->playback(), second.view->playback()) << "one decoder for both screens";
        EXPECT_EQ(testing::decodeThreadCount() > 0, true);
    }
}

const Rgb red{230, 20, 20};
const Rgb blue{20, 20, 230};
const Rgb green{20, 230, 20};
const Rgb yellow{230, 230, 20};

INSTANTIATE_TEST_SUITE_P(
    VideoBackgroundView, VideoBackgroundSpan,
    ::testing::Values(
        SpanCase{"SideBySide",
                 "side.mp4",
                 {0, 0, 96, 48},
                 {96, 0, 96, 48},
                 [](int x, int, int width, int) { return x < width / 2 ? red : blue; },
                 red,
                 blue},
        // The second screen sits above the first (y grows upwards): it shows the top of the picture.
        SpanCase{"StackedUpwards",
                 "stacked.mp4",
                 {0, 0, 96, 48},
                 {0, 48, 96, 48},
                 [](int, int y, int, int height) { return y < height / 2 ? green : yellow; },
                 yellow,
                 green},
        SpanCase{"SideBySideGif",
                 "side.GIF",
                 {0, 0, 96, 48},
                 {96, 0, 96, 48},
                 [](int x, int, int width, int) { return x < width / 2 ? red : blue; },
                 Rgb{255, 0, 0},
                 Rgb{0, 0, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sharing depends on path, loop type and view size. Views at the same size and with a normal loop
// share, while a smaller view or a bouncing one gets its own playback.
TEST(VideoBackgroundView, ViewsShowingTheWholePictureAtOneSizeShareOneDecoder) {
    BackgroundFixture f;
    const fs::path path = f.clip("clip.mp4", testing::greyFramesClip(3));
    Hosted first(path, VideoLoopType::normal, {64, 48});
    Hosted sameSize(path, VideoLoopType::normal, {64, 48});
    Hosted smaller(path, VideoLoopType::normal, {32, 24});
    Hosted bouncing(path, VideoLoopType::bounce, {64, 48});
    ASSERT_NE(first.view->playback(), nullptr);
    EXPECT_EQ(first.view->playback(), sameSize.view->playback());
    EXPECT_NE(first.view->playback(), smaller.view->playback());
    EXPECT_NE(first.view->playback(), bouncing.view->playback());

    // Resized, a view takes the picture at its new size; the others keep theirs.
    smaller.parent.resize(64, 48);
    // After the resize the smaller view matches the others' key and joins their playback. The
    // playback the other two share stays as it was.
    smaller.view->resize(64, 48);
    EXPECT_EQ(smaller.view->playback(), first.view->playback());
    EXPECT_EQ(first.view->playback(), sameSize.view->playback());
}

// A new background is copied over the old one's name. A view made afterwards shows the new file, also while
// a view of the old one is still up (the lock screen of another monitor, say).
TEST(VideoBackgroundView, AFileReplacedUnderItsNameIsNotSharedWithTheViewsOfTheOldOne) {
    BackgroundFixture f;
    const auto flat = [](Rgb colour) {
        PictureClipSpec recipe = testing::greyFramesClip(2);
        recipe.pixel = [colour](int, int, int) {
            return colour;
        };
        return recipe;
    };
    const fs::path path = f.clip("lockscreen_background.mp4", flat({255, 0, 0}));
    Hosted old(path, VideoLoopType::normal, {64, 48});
    ASSERT_TRUE(QTest::qWaitFor([&] { return qRed(testing::paintedAt(*old.view, 32, 24)) > 200; }, 5000));

    const fs::path green = f.clip("green.mp4", flat({0, 255, 0}));
    // The rename puts the new file under the old name while the old view is still open. The fresh
    // view must still get its own playback.
    fs::rename(green, path);
    Hosted fresh(path, VideoLoopType::normal, {64, 48});
    EXPECT_NE(fresh.view->playback(), old.view->playback());
    EXPECT_TRUE(QTest::qWaitFor([&] { return qGreen(testing::paintedAt(*fresh.view, 32, 24)) > 200; }, 5000));
}

TEST(VideoBackgroundView, AFileNamedInCapitalsGIFIsShownAsAGifStretchedOverTheViewWhateverTheLoop) {
    BackgroundFixture f;
    PictureClipSpec recipe;
    recipe.width = 20;
    recipe.height = 10;
    recipe.frameCount = 2;
    // A 20x10 picture whose left quarter (x < 5) is green. Stretched to 100x100, x from 0 to 24 is
    // green at every height.
    recipe.pixel = [](int, int x, int) {
        return x < 5 ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
    };
    const fs::path path = f.clip("X.GIF", recipe);

    Hosted hosted(path, VideoLoopType::bounce, {100, 100});
    QWidget& view = *hosted.view;
    // Stretched, the green quarter stays a quarter of the width at every height; cropped to keep the
    // proportions, it would not show at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qGreen(testing::paintedAt(view, 10, 50)) > 200; }, 5000));
    EXPECT_GT(qGreen(testing::paintedAt(view, 10, 5)), 200);
    EXPECT_GT(qRed(testing::paintedAt(view, 60, 95)), 200);
    // A GIF takes neither the decoder, a decode thread nor the reverser, even with a bounce loop.
    EXPECT_EQ(hosted.view->playback(), nullptr);
    EXPECT_EQ(testing::decodeThreadCount(), 0);
    EXPECT_TRUE(f.reverser->calls.empty());
}

// Makes this thread check files as an ordinary user would, for a test run as root.
class AsOrdinaryUser {
public:
    // setfsuid returns the previous filesystem uid. The constructor stores it and the destructor
    // restores it, so only checks made inside the scope use 65534.
    AsOrdinaryUser() : previous_(static_cast<uid_t>(::setfsuid(65534))) {}
    ~AsOrdinaryUser() { ::setfsuid(previous_); }

private:
    uid_t previous_;
};

TEST(VideoBackgroundView, AMissingOrUnreadableFileIsLoggedAndLeavesTheLayerEmpty) {
    BackgroundFixture f;
    testing::LogCapture logs;
    const fs::path missing = f.home.path() / "gone.mp4";
    {
        Hosted hosted(missing, VideoLoopType::normal, {64, 48});
        QTest::qWait(100);
        EXPECT_FALSE(hosted.view->hasSource());
        EXPECT_EQ(testing::paintedAt(hosted.parent, 32, 24), qRgb(255, 0, 255)) << "the layer shows nothing";
    }
    EXPECT_EQ(logs.lines(), (std::vector<testing::LogCapture::Line>{
                                {FileLogLevel::error, "🎬 Video file does not exist: " + missing.string()}}));

    logs.clear();
    ::chmod(f.home.path().c_str(), 0755);
    // The home directory was set to 0755 so the switched user can reach the file. The file was set
    // to mode 0 so it cannot be read.
    const fs::path locked = f.clip("locked.mp4", testing::greyFramesClip(3));
    ::chmod(locked.c_str(), 0);
    {
        // Only the construction runs under AsOrdinaryUser. The readability check happens when the
        // view is made.
        std::optional<Hosted> hosted;
        {
            AsOrdinaryUser user;
            hosted.emplace(locked, VideoLoopType::normal, QSize(64, 48));
        }
        QTest::qWait(100);
        EXPECT_FALSE(hosted->view->hasSource());
        EXPECT_EQ(testing::paintedAt(hosted->parent, 32, 24), qRgb(255, 0, 255));
    }
    EXPECT_EQ(logs.lines(),
              (std::vector<testing::LogCapture::Line>{
                  {FileLogLevel::error, "🎬 Video file not readable (permission denied): " + locked.string()},
                  {FileLogLevel::warning, "🎬 User should re-select video in Settings"}}));
    EXPECT_EQ(testing::decodeThreadCount(), 0);
}

// indexAtStart picks where the generated clip stores its index, so both layouts get truncated.
struct DamagedCase {
    const char* name;
    bool indexAtStart;
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.name;
}

class VideoBackgroundDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(VideoBackgroundDamaged, AFileCutShortLogsThePlaybackFailureOnce) {
    BackgroundFixture f;
    testing::LogCapture logs;
    PictureClipSpec recipe = testing::greyFramesClip(10, 10, 320, 240);
    // Adds a small pattern, (x*7 + y*13) % 5, to each frame's grey, so the frames are not flat.
    recipe.pixel = [](int frame, int x, int y) {
        const auto grey = static_cast<std::uint8_t>(testing::greyOfFrame(frame) + ((x * 7 + y * 13) % 5));
        return Rgb{grey, grey, grey};
    };
    recipe.indexAtStart = GetParam().indexAtStart;
    const fs::path path = f.clip("cut.mp4", recipe);
    // Cuts the file to half its size, so playback fails partway or at opening.
    fs::resize_file(path, fs::file_size(path) / 2);

    Hosted hosted(path, VideoLoopType::normal, {64, 48});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logs.contains(FileLogLevel::warning, "🎬 Video playback failed: "); }, 5000))
        << logs;
    // Waits another 1.5 s so any repeated failure would have time to log a second line. The source
    // stays set despite the failure.
    QTest::qWait(1500);
    EXPECT_EQ(logs.lines().size(), 1U) << logs;
    EXPECT_TRUE(hosted.view->hasSource());
}

INSTANTIATE_TEST_SUITE_P(VideoBackgroundView, VideoBackgroundDamaged,
                         ::testing::Values(DamagedCase{"IndexAtEnd", false},
                                           DamagedCase{"IndexAtStart", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A grey of 200 over the black parent paints as roughly 200 times the opacity: 100 at 0.5, 0 at
// 0.0 and 200 at 1.0, within 12.
TEST(VideoBackgroundView, PaintsWithTheOpacityItIsGiven) {
    BackgroundFixture f;
    PictureClipSpec recipe = testing::greyFramesClip(1);
    recipe.pixel = [](int, int, int) {
        return Rgb{200, 200, 200};
    };
    const fs::path path = f.clip("bright.mp4", recipe);
    Hosted hosted(path, VideoLoopType::normal, {64, 48});
    // Changes the parent to black so the painted value scales directly with opacity.
    QPalette palette = hosted.parent.palette();
    palette.setColor(QPalette::Window, Qt::black);
    hosted.parent.setPalette(palette);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return qGreen(testing::paintedAt(hosted.parent, 32, 24)) > 180; }, 5000));

    struct Step {
        double opacity;
        int green;
    };
    for (Step step : {Step{0.5, 100}, Step{0.0, 0}, Step{1.0, 200}}) {
        hosted.view->setOpacity(step.opacity);
        EXPECT_NEAR(qGreen(testing::paintedAt(hosted.parent, 32, 24)), step.green, 12)
            << "opacity " << step.opacity;
    }
}

}  // namespace
}  // namespace lumenvale
