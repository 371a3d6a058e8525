/*
 * Tests FrameConverter, which turns a rectangle of a planar picture into 32-bit pixels at a
 * caller's row stride. A ramp picture gives a known value in each column, so the test can check
 * the first written pixel and the rise along the first row. A canary fill around the target shows
 * anything written outside the rectangle. The parameterized test first asks writesExactly whether
 * the converter will keep to the rectangle, then holds it to that answer. A second test shows that
 * a refused rectangle writes nothing at all.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Services/VideoPlayback/FrameConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace lumenvale {
namespace {

// Fill value for destination pixels the converter must leave alone; the tests compare against it
// exactly.
constexpr std::uint32_t canary = 0xdeadbeef;

// A frame of 64 x 32 whose luma rises by 2 a column and whose colour planes are neutral.
std::shared_ptr<VideoFrame> rampFrame(const std::shared_ptr<FramePool>& pool) {
    auto frame = pool->acquire({64, 32});
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            frame->mutablePlane(0)[y * frame->plane(0).stride + x] = static_cast<std::uint8_t>(16 + 2 * x);
        }
    }
    // The colour planes get 16 rows of 128, half the luma height, so every converted pixel is grey
    // and its value follows the luma alone.
    for (int plane : {1, 2}) {
        std::memset(frame->mutablePlane(plane), 128,
                    static_cast<std::size_t>(frame->plane(plane).stride) * 16);
    }
    frame->colorspace = SWS_CS_ITU601;
    return frame;
}

struct RectCase {
    int x, y, width, height;
    bool exact;
};

void PrintTo(const RectCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " at " << c.x << "," << c.y;
}

class FrameConverterRects : public ::testing::TestWithParam<RectCase> {};

TEST_P(FrameConverterRects, WritesTheRectangleAndNothingBesideItWhenItSaysSo) {
    const RectCase c = GetParam();
    // A case whose flag is false may touch pixels beside the rectangle, and the loop below checks
    // the outside only when the flag is true.
    ASSERT_EQ(FrameConverter::writesExactly(c.x, c.y, c.width, c.height), c.exact);
    auto pool = FramePool::make(1);
    auto frame = rampFrame(pool);

    // A destination larger than the rectangle on every side, full of canaries.
    constexpr int stride = 128;
    constexpr int margin = 8;
    // There are 64 rows of 128 pixels, and the rectangle starts 8 pixels in from the top and left.
    // The pointer passed starts there, and the row stride is given in bytes, 128 × 4 = 512.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(stride) * 64, canary);
    FrameConverter converter;
    ASSERT_TRUE(converter.convert(*frame, c.x, c.y, c.width, c.height,
                                  reinterpret_cast<std::uint8_t*>(&pixels[margin * stride + margin]),
                                  stride * 4));
    // previous carries the last grey seen, but it is compared only along the rectangle's first
    // row, where each column must be brighter than the one before.
    int previous = -1;
    for (int row = 0; row < 64; ++row) {
        for (int column = 0; column < stride; ++column) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(row * stride + column)];
            const bool inside =
                row >= margin && row < margin + c.height && column >= margin && column < margin + c.width;
            if (inside) {
                ASSERT_NE(pixel, canary) << "row " << row << " column " << column;
                const int grey = static_cast<int>((pixel >> 8) & 0xff);
                if (row == margin && column > margin) {
                    EXPECT_GT(grey, previous) << "the ramp rises left to right";
                }
                previous = grey;
                EXPECT_EQ(pixel >> 24, 0xffU) << "opaque";
            } else if (c.exact) {
                ASSERT_EQ(pixel, canary) << "row " << row << " column " << column;
            }
        }
    }
    // The first pixel is the ramp's value at the rectangle's left edge: 16 + 2x in limited range.
    const int expected = static_cast<int>(((16 + 2 * c.x) - 16) * 255.0 / 219.0 + 0.5);
    EXPECT_NEAR(static_cast<int>((pixels[margin * stride + margin] >> 8) & 0xff), expected, 2);
}

INSTANTIATE_TEST_SUITE_P(FrameConverter, FrameConverterRects,
                         ::testing::Values(RectCase{0, 0, 64, 32, true}, RectCase{16, 2, 32, 10, true},
                                           RectCase{2, 4, 16, 2, true}, RectCase{0, 0, 40, 32, false},
                                           RectCase{4, 6, 24, 5, false}));

TEST(FrameConverter, RefusesRectanglesOutsideTheFrameOrOffTheColourGrid) {
    auto pool = FramePool::make(1);
    auto frame = rampFrame(pool);
    std::vector<std::uint32_t> pixels(128 * 64, canary);
    auto* out = reinterpret_cast<std::uint8_t*>(pixels.data());
    FrameConverter converter;
    // Rejected in turn: an odd x, an odd y, a right edge at 80 past the 64 columns, a bottom edge
    // at 34 past the 32 rows, and a zero width.
    EXPECT_FALSE(converter.convert(*frame, 1, 0, 16, 2, out, 512));
    EXPECT_FALSE(converter.convert(*frame, 0, 3, 16, 2, out, 512));
    EXPECT_FALSE(converter.convert(*frame, 48, 0, 32, 2, out, 512));
    EXPECT_FALSE(converter.convert(*frame, 0, 30, 16, 4, out, 512));
    EXPECT_FALSE(converter.convert(*frame, 0, 0, 0, 2, out, 512));
    // Each refusal must leave the whole buffer as it was filled.
    for (std::uint32_t pixel : pixels) {
        ASSERT_EQ(pixel, canary);
    }
}

}  // namespace
}  // namespace lumenvale
