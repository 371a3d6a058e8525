/*
 * Checks VideoPreviewView with real Qt widgets and clip files written by BackgroundFixture. The
 * tests cover which content widget it picks for a path, how a GIF is scaled and centred, and that
 * a video keeps playing while shown. They also check that decoding stops on close and resumes on
 * show, and that unusable paths paint nothing and log nothing. Each test builds its own fixture,
 * shows the widget, then reads painted pixels or frame readings back through test support helpers,
 * waiting with QTest where painting happens later.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Features/Lock/BackgroundTestSupport.h"
#include "Features/Lock/GIFPreviewView.h"
#include "Features/Lock/VideoPlayerPreview.h"
#include "Features/Lock/VideoPreviewView.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::BackgroundFixture;
using testing::PictureClipSpec;
using testing::Rgb;

// One parameter row: the file name given to the fixture and whether the GIF view is the expected
// content; a false row expects the video player instead.
struct ChoiceCase {
    const char* file;
    bool gif;
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter, so a failing
// row is named by its file rather than by the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.file;
}

class VideoPreviewChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Both casts run on the same content(), so a row fails if the wrong widget was chosen, and also if
// the content is neither widget.
TEST_P(VideoPreviewChoice, PicksTheGifPreviewByTheExtensionInAnyCase) {
    BackgroundFixture f;
    PictureClipSpec recipe = testing::greyFramesClip(2);
    const fs::path path = f.clip(GetParam().file, recipe);
    VideoPreviewView preview(path);
    EXPECT_EQ(qobject_cast<GIFPreviewView*>(preview.content()) != nullptr, GetParam().gif);
    EXPECT_EQ(qobject_cast<VideoPlayerPreview*>(preview.content()) != nullptr, !GetParam().gif);
}

// Mixed-case extensions must all count as GIF, while "e.MOV.mp4" shows that only the last
// extension decides. Rows are named by index because gtest rejects the dots in file names as test
// names.
INSTANTIATE_TEST_SUITE_P(VideoPreviewView, VideoPreviewChoice,
                         ::testing::Values(ChoiceCase{"a.gif", true}, ChoiceCase{"b.GIF", true},
                                           ChoiceCase{"c.Gif", true}, ChoiceCase{"d.mp4", false},
                                           ChoiceCase{"e.MOV.mp4", false}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(VideoPreviewView, AGifKeepsItsProportionsAndSitsInTheMiddle) {
    BackgroundFixture f;
    PictureClipSpec recipe;
    recipe.width = 40;
    recipe.height = 20;
    recipe.frameCount = 2;
    // Every pixel is red, so a red reading can only come from the clip and never from the black
    // window background.
    recipe.pixel = [](int, int, int) {
        return Rgb{255, 0, 0};
    };
    const fs::path path = f.clip("wide.gif", recipe);

    VideoPreviewView preview(path);
    QPalette palette = preview.palette();
    palette.setColor(QPalette::Window, Qt::black);
    preview.setPalette(palette);
    preview.setAutoFillBackground(true);
    // A 40 x 20 clip in a 100 x 100 widget scales by its width to 100 x 50, leaving 25 unpainted
    // rows above and below.
    preview.resize(100, 100);
    preview.show();
    // 100 x 50 in the middle: rows 25 to 74 are red, the bands above and below are not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qRed(testing::paintedAt(preview, 50, 50)) > 200; }, 5000));
    // Columns 2 and 97 near both edges show the image spans the full width; rows 28 and 71 lie
    // just inside the image band, rows 10 and 90 inside the black bands.
    for (int x : {2, 50, 97}) {
        EXPECT_GT(qRed(testing::paintedAt(preview, x, 28)), 200) << x;
        EXPECT_GT(qRed(testing::paintedAt(preview, x, 71)), 200) << x;
        EXPECT_LT(qRed(testing::paintedAt(preview, x, 10)), 30) << x;
        EXPECT_LT(qRed(testing::paintedAt(preview, x, 90)), 30) << x;
    }
}

TEST(VideoPreviewView, AVideoLoopsWhileShownAndClosingTheWindowStopsTheDecoding) {
    BackgroundFixture f;
    testing::LogCapture logs;
    const fs::path path = f.clip("clip.mp4", testing::greyFramesClip(4));

    VideoPreviewView preview(path);
    preview.resize(80, 40);
    preview.show();
    // A four-frame clip must give at least six readings within one second, more than a single pass
    // through its frames would give.
    const std::vector<int> seen = testing::watchFrames(preview, 1000ms);
    EXPECT_GE(seen.size(), 6U) << "round and round";
    EXPECT_GT(testing::decodeThreadCount(), 0);

    preview.close();
    // The count is read right after close() with no wait, so the decoding must already be stopped
    // when close() returns.
    EXPECT_EQ(testing::decodeThreadCount(), 0);
    preview.show();
    // The wait ends once greyShown reports a non-negative value, that is, once a grey frame is
    // painted again after reopening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return testing::greyShown(preview) >= 0; }, 5000))
        << "shown again, it plays again";
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

TEST(VideoPreviewView, AFileThatCannotBeShownLeavesThePreviewEmptyWithoutALogLine) {
    BackgroundFixture f;
    testing::LogCapture logs;
    // A file with the right extension but text content, next to two paths that do not exist.
    testing::writeFile(f.home.path() / "broken.mp4", "not a video");
    for (const fs::path& path :
         {f.home.path() / "missing.mp4", f.home.path() / "missing.gif", f.home.path() / "broken.mp4"}) {
        VideoPreviewView preview(path);
        QPalette palette = preview.palette();
        // Magenta background: any frame or placeholder painted over the centre would change the
        // pixel read below.
        palette.setColor(QPalette::Window, QColor(255, 0, 255));
        preview.setPalette(palette);
        preview.setAutoFillBackground(true);
        preview.resize(80, 40);
        preview.show();
        // A fixed wait, since nothing is expected to change; it gives an asynchronous load time to
        // fail or paint before the pixel is read.
        QTest::qWait(200);
        EXPECT_EQ(testing::paintedAt(preview, 40, 20), qRgb(255, 0, 255)) << path << " paints nothing";
    }
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

}  // namespace
}  // namespace lumenvale
