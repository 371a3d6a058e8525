/*
 * Checks that BackgroundPainter draws a source's planar frame (full-size luma plane, half-size
 * colour planes) through a QPainter. Each parameterised case builds a StillSource, fills an image
 * with a marker colour, can set a system clip, paints the frame's `from` rectangle into `to`, and
 * then checks every pixel. Painted pixels must be within 3 per channel of the colour
 * testing::pixelOf gives for the matching frame pixel. All other pixels must keep the marker. Two
 * more tests check opacity over black and scaling a smaller frame up to fill the target.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Features/Lock/BackgroundPainter.h"
#include "Features/Lock/BackgroundSource.h"
#include "support/PictureClips.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace lumenvale {
namespace {

// Marks pixels the paint must leave alone. Every pixel outside the expected region is compared
// with it exactly.
const QRgb untouched = qRgb(255, 0, 255);

// A source that shows one frame: luma rising to the right and down, the colour planes varying too.
class StillSource final : public BackgroundSource {
public:
    // Builds the one frame from a one-frame pool. Luma cycles through 16..215 by x*3+y: at (10,2)
    // it is 16+(30+2)%200 = 48.
    StillSource(int width, int height) : pool_(FramePool::make(1)) {
        auto frame = pool_->acquire({width, height});
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rows step by the plane's stride rather than the width, so any padding at the end
                // of a row is skipped.
                frame->mutablePlane(0)[y * frame->plane(0).stride + x] =
                    static_cast<std::uint8_t>(16 + (x * 3 + y) % 200);
            }
        }
        for (int plane : {1, 2}) {
            // Colour planes are half size, rounded up, so odd sizes still get a sample for their
            // last row and column. The 50×31 case gets 25×16.
            for (int y = 0; y < (height + 1) / 2; ++y) {
                for (int x = 0; x < (width + 1) / 2; ++x) {
                    // Plane 1 rises with x and plane 2 falls with y, so swapped planes or
                    // misaligned colour rows show up as colour errors.
                    frame->mutablePlane(plane)[y * frame->plane(plane).stride + x] =
                        static_cast<std::uint8_t>(plane == 1 ? 100 + x : 150 - y);
                }
            }
        }
        frame->colorspace = SWS_CS_ITU601;
        frame_ = frame;
    }

    VideoFramePtr currentFrame() const override { return frame_; }
    // The frame never changes, so resizing and observing do nothing here.
    void setTargetSize(QSize) override {}
    ObserverToken observe(std::function<void()>) override { return {}; }

    // Gives the reference colour of frame pixel (x, y) as an opaque QRgb, so it can be compared
    // channel by channel with the painted pixel.
    QRgb expected(int x, int y) const {
        const testing::Rgb colour = testing::pixelOf(*frame_, x, y);
        return qRgb(colour.red, colour.green, colour.blue);
    }

private:
    std::shared_ptr<FramePool> pool_;
    VideoFramePtr frame_;
};

// One painting scenario. `to` is in image pixels and `from` in frame pixels. Every case gives both
// the same size, so one image pixel maps to exactly one frame pixel.
struct PaintCase {
    const char* name;
    QImage::Format format;
    QSize picture;
    QRect to;
    QRect from;
    // Where the paint may draw, in the image's pixels; empty for everywhere.
    QRegion clip;
};

// gtest calls this to name a failing case by its label instead of dumping its bytes.
void PrintTo(const PaintCase& c, std::ostream* out) {
    *out << c.name;
}

class BackgroundPainterOnePixelPerPixel : public ::testing::TestWithParam<PaintCase> {};

TEST_P(BackgroundPainterOnePixelPerPixel, PaintsTheFramesColoursExactlyWhereItMayAndNowhereElse) {
    const PaintCase& c = GetParam();
    StillSource source(c.picture.width(), c.picture.height());
    // The 100×60 image is bigger than every target, so untouched pixels lie around each paint and
    // are checked too.
    QImage image(100, 60, c.format);
    image.fill(untouched);
    if (!c.clip.isEmpty()) {
        // The clip goes on the paint engine before the QPainter exists, so the painter starts with
        // it already in place, as in a partial repaint.
        image.paintEngine()->setSystemClip(c.clip);
    }
    BackgroundPainter background;
    {
        // The painter is scoped so it has ended before the image is read back.
        QPainter painter(&image);
        background.paint(painter, source, QRectF(c.to), QRectF(c.from), 1.0);
    }
    // The expected painted area is the target rectangle, cut down to the clip when one is set.
    const QRegion painted = c.clip.isEmpty() ? QRegion(c.to) : c.clip & c.to;
    const QImage result = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            // Forces full alpha so pixels compare by colour alone, whatever the source format
            // held.
            const QRgb pixel = result.pixel(x, y) | 0xff000000;
            if (painted.contains(QPoint(x, y))) {
                // Maps the image pixel back into the frame. In PartOfAFrame, image (0,4) reads
                // frame (0-0+40, 4-4+6) = (40,6).
                const QRgb expected = source.expected(x - c.to.x() + c.from.x(), y - c.to.y() + c.from.y());
                // Narrow strips take the converter's plain path, which rounds a little differently.
                ASSERT_LE(std::max({std::abs(qRed(pixel) - qRed(expected)),
                                    std::abs(qGreen(pixel) - qGreen(expected)),
                                    std::abs(qBlue(pixel) - qBlue(expected))}),
                          3)
                    << "at " << x << "," << y << " painted " << std::hex << pixel << " expected " << expected;
            } else {
                // Outside the painted region the marker must survive exactly, with no tolerance.
                ASSERT_EQ(pixel, untouched) << "painted outside at " << x << "," << y;
            }
        }
    }
}

// Cases cover whole and partial frames, sizes not divisible by the converter's block width, odd
// source offsets such as (7,5) that start mid-way through a colour sample, a two-rectangle clip,
// and premultiplied ARGB and 24-bit RGB targets.
INSTANTIATE_TEST_SUITE_P(
    BackgroundPainter, BackgroundPainterOnePixelPerPixel,
    ::testing::Values(
        PaintCase{"WholeFrame", QImage::Format_RGB32, {64, 32}, {10, 10, 64, 32}, {0, 0, 64, 32}, {}},
        PaintCase{"PartOfAFrame", QImage::Format_RGB32, {96, 48}, {0, 4, 48, 40}, {40, 6, 48, 40}, {}},
        PaintCase{"WidthsAndHeightsTheConverterCannotWriteExactly",
                  QImage::Format_RGB32,
                  {50, 31},
                  {3, 5, 50, 31},
                  {0, 0, 50, 31},
                  {}},
        PaintCase{"OddCornersOfTheFrame", QImage::Format_RGB32, {64, 32}, {0, 0, 33, 17}, {7, 5, 33, 17}, {}},
        PaintCase{"OnlyTheRegionBeingRepainted",
                  QImage::Format_RGB32,
                  {64, 32},
                  {10, 10, 64, 32},
                  {0, 0, 64, 32},
                  QRegion(11, 13, 20, 7) + QRegion(40, 20, 30, 9)},
        PaintCase{"AWindowWithAnAlphaChannel",
                  QImage::Format_ARGB32_Premultiplied,
                  {64, 32},
                  {10, 10, 64, 32},
                  {0, 0, 64, 32},
                  {}},
        PaintCase{
            "AWindowOfAnotherFormat", QImage::Format_RGB888, {64, 32}, {10, 10, 64, 32}, {0, 0, 64, 32}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// At opacity 0.5 over black, each painted channel should be about half the frame's. Green is
// checked at two points within 3.
TEST(BackgroundPainter, PaintsWithOpacityOverWhatLiesBeneath) {
    StillSource source(64, 32);
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::black);
    BackgroundPainter background;
    {
        QPainter painter(&image);
        background.paint(painter, source, QRectF(0, 0, 64, 32), QRectF(0, 0, 64, 32), 0.5);
    }
    for (QPoint at : {QPoint(5, 5), QPoint(40, 20)}) {
        const QRgb expected = source.expected(at.x(), at.y());
        EXPECT_NEAR(qGreen(image.pixel(at)), qGreen(expected) / 2, 3) << at.x() << "," << at.y();
    }
}

// Paints a 32×16 frame into a 64×32 target. Every pixel must be painted, and target (40,20) should
// be near frame (20,10), half its coordinates. The tolerance is 12 because scaling blends
// neighbouring pixels.
TEST(BackgroundPainter, ScalesAPictureOfAnotherSizeToFill) {
    StillSource source(32, 16);
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(untouched);
    BackgroundPainter background;
    {
        QPainter painter(&image);
        background.paint(painter, source, QRectF(0, 0, 64, 32), QRectF(0, 0, 32, 16), 1.0);
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_NE(image.pixel(x, y), untouched) << x << "," << y;
        }
    }
    EXPECT_NEAR(qGreen(image.pixel(40, 20)), qGreen(source.expected(20, 10)), 12);
}

}  // namespace
}  // namespace lumenvale
