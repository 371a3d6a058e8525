/*
 * Tests MediaDecoder on local clips written by the test support code. The decoder is stepped with
 * next until it returns anything but a picture, and the tests check picture times, the error left
 * for takeError and rewinding. FrameScaler's aspect-fill crop and scaling are tested too. Each
 * clip encodes its frame index as a grey level, so reading the green value of a scaled pixel
 * recovers which picture was decoded and checks their order. Refused inputs come from small
 * factories given a scratch folder and a real clip, so playlists and concat scripts can point at a
 * file that would itself open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Services/VideoPlayback/FrameScaler.h"
#include "Services/VideoPlayback/MediaDecoder.h"
#include "support/PictureClips.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PictureClipSpec;
using testing::Rgb;
using testing::ScratchFolder;

// The grey index of every picture, scaled to the clip's own size, until the end.
std::vector<int> readGreys(MediaDecoder& decoder, std::vector<Duration>* times = nullptr) {
    // Frames come from a pool of two. Each picture is scaled to the clip's own size, so the sample
    // at (10, 10) is an ordinary pixel, and a failed scale records −1 so the list shows where it
    // happened.
    FrameScaler scaler(FramePool::make(2));
    std::vector<int> greys;
    // Any step other than a picture ends the read, so the vector holds only what decoded before
    // the end or an error.
    while (decoder.next() == MediaDecoder::Step::picture) {
        auto frame = scaler.scale(*decoder.picture(), decoder.info().size);
        EXPECT_TRUE(frame);
        greys.push_back(frame ? testing::frameOfGrey(testing::pixelOf(*frame, 10, 10).green) : -1);
        if (times) {
            times->push_back(decoder.pictureTime());
        }
    }
    return greys;
}

void truncate(const fs::path& path, double keep) {
    // Keeps the given fraction of the file: keeping 0.6 of a 10 000-byte file leaves 6000 bytes.
    fs::resize_file(path, static_cast<std::uintmax_t>(static_cast<double>(fs::file_size(path)) * keep));
}

class MediaDecoderIndexPlacement : public ::testing::TestWithParam<bool> {};

TEST_P(MediaDecoderIndexPlacement, ReadsEveryPictureInOrderWithItsTimeAndStartsOverOnRewind) {
    ScratchFolder scratch;
    const fs::path clip = scratch.path() / "clip.mp4";
    PictureClipSpec recipe = testing::greyFramesClip(8);
    // Runs once with the index before the pictures and once after them, so both layouts must give
    // the same size, duration and pictures.
    recipe.indexAtStart = GetParam();
    ASSERT_TRUE(testing::writePictureClip(clip, recipe));

    auto opened = MediaDecoder::open(clip);
    ASSERT_TRUE(opened) << opened.error();
    MediaDecoder& decoder = *opened.value();
    EXPECT_EQ(decoder.info().size, (FrameSize{64, 48}));
    ASSERT_TRUE(decoder.info().duration);
    // Eight pictures of 100 ms each make 0.8 s.
    EXPECT_NEAR(std::chrono::duration<double>(*decoder.info().duration).count(), 0.8, 0.001);

    std::vector<Duration> times;
    EXPECT_EQ(readGreys(decoder, &times), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(times.size(), 8U);
    for (int k = 0; k < 8; ++k) {
        // Times are rounded to whole milliseconds before comparing, so picture k must fall within
        // half a millisecond of k × 100 ms.
        EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(times[k]), k * 100ms) << "picture " << k;
    }
    // A clean end leaves no error behind.
    EXPECT_EQ(decoder.takeError(), std::nullopt);

    // After a rewind the same eight pictures come again, from the first.
    ASSERT_TRUE(decoder.rewind());
    EXPECT_EQ(readGreys(decoder), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

INSTANTIATE_TEST_SUITE_P(MediaDecoder, MediaDecoderIndexPlacement, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "IndexAtStart" : "IndexAtEnd"; });

struct RefusedCase {
    const char* name;
    // Builds the input in the folder and returns its path. realClip is a playable clip written
    // beside it, for inputs that refer to one.
    std::function<fs::path(const fs::path& folder, const fs::path& realClip)> make;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class MediaDecoderRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(MediaDecoderRefuses, WhatIsNotAPlayableLocalVideoWithADescription) {
    ScratchFolder scratch;
    const fs::path realClip = scratch.path() / "real.mp4";
    ASSERT_TRUE(testing::writePictureClip(realClip, testing::greyFramesClip(4)));

    const fs::path path = GetParam().make(scratch.path(), realClip);
    auto opened = MediaDecoder::open(path);
    // Every refusal must carry a non-empty description for the caller.
    ASSERT_FALSE(opened) << "opened " << path;
    EXPECT_FALSE(opened.error().empty());
}

const RefusedCase refusedCases[] = {
    {"Missing",
     [](const fs::path& folder, const fs::path&) {
         return folder / "missing.mp4";
     }},
    {"Empty",
     [](const fs::path& folder, const fs::path&) {
         testing::writeFile(folder / "empty.mp4", "");
         return folder / "empty.mp4";
     }},
    {"RandomBytes",
     [](const fs::path& folder, const fs::path&) {
         // 20 000 bytes from a fixed-seed recurrence, so every run writes the same noise.
         std::string noise(20000, '\0');
         unsigned state = 12345;
         for (char& c : noise) {
             state = state * 1103515245 + 12345;
             c = static_cast<char>(state >> 16);
         }
         testing::writeFile(folder / "noise.mp4", noise);
         return folder / "noise.mp4";
     }},
    {"CutShortBeforeItsIndex",
     [](const fs::path& folder, const fs::path& realClip) {
         const fs::path cut = folder / "cut.mp4";
         fs::copy_file(realClip, cut);
         // Only the first 60 percent survives. The clip is written without setting indexAtStart,
         // and opening the cut file is expected to fail.
         truncate(cut, 0.6);
         return cut;
     }},
    {"PlaylistOfALocalFile",
     [](const fs::path& folder, const fs::path& realClip) {
         // An HLS playlist under an .mp4 name that points at the real clip through a file URL; it
         // must be refused even though its target would open.
         testing::writeFile(folder / "list.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.4,\nfile://" +
                                                     realClip.string() + "\n#EXT-X-ENDLIST\n");
         return folder / "list.mp4";
     }},
    {"PlaylistOfAnAddress",
     [](const fs::path& folder, const fs::path&) {
         // The same kind of playlist, pointing at a network location instead of a file.
         testing::writeFile(folder / "remote.mp4",
                            "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.4,\nhttp://127.0.0.1:9/clip.ts\n"
                            "#EXT-X-ENDLIST\n");
         return folder / "remote.mp4";
     }},
    {"ConcatenationOfALocalFile",
     [](const fs::path& folder, const fs::path& realClip) {
         // A concat script that names the real clip by its file name alone, since both sit in the
         // same folder.
         testing::writeFile(folder / "joined.mp4",
                            "ffconcat version 1.0\nfile '" + realClip.filename().string() + "'\n");
         return folder / "joined.mp4";
     }},
};

INSTANTIATE_TEST_SUITE_P(MediaDecoder, MediaDecoderRefuses, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MediaDecoder, AFileCutShortAfterItsIndexEndsEarlyAndSaysSo) {
    ScratchFolder scratch;
    const fs::path clip = scratch.path() / "cut.mp4";
    PictureClipSpec recipe = testing::greyFramesClip(10);
    recipe.width = 320;
    recipe.height = 240;
    recipe.pixel = [](int frame, int x, int y) {
        // Busy pictures, so that the pictures fill most of the file.
        const auto grey = static_cast<std::uint8_t>(testing::greyOfFrame(frame) + ((x * 7 + y * 13) % 5));
        return Rgb{grey, grey, grey};
    };
    // With the index written first, cutting the file to half keeps the index. The file therefore
    // opens, and the decoder runs out of data partway.
    recipe.indexAtStart = true;
    ASSERT_TRUE(testing::writePictureClip(clip, recipe));
    truncate(clip, 0.5);

    auto opened = MediaDecoder::open(clip);
    ASSERT_TRUE(opened) << opened.error();
    MediaDecoder& decoder = *opened.value();
    int pictures = 0;
    while (decoder.next() == MediaDecoder::Step::picture) {
        ++pictures;
    }
    // Some pictures are lost, and the early end must leave a described error.
    EXPECT_LT(pictures, 10);
    const auto problem = decoder.takeError();
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->empty());
}

struct CropCase {
    FrameSize source;
    FrameSize target;
    CropRect expected;
};

void PrintTo(const CropCase& c, std::ostream* out) {
    *out << c.source.width << "x" << c.source.height << " into " << c.target.width << "x" << c.target.height;
}

class AspectFillCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(AspectFillCrop, KeepsTheMiddleThatCoversTheTarget) {
    // For the 3200 × 1080 target, the rows kept are 1920 × 1080 / 3200 = 648, starting at (1080 −
    // 648) / 2 = 216.
    EXPECT_EQ(aspectFillCrop(GetParam().source, GetParam().target), GetParam().expected);
}

// For the two-screen target, the rows kept are 1920 × 1080 / 3840 = 540, starting at (1080 − 540)
// / 2 = 270. For the portrait target, the columns kept are 1080 × 1080 / 1920 = 607.5, given as
// 608, starting at (1920 − 608) / 2 = 656. A zero target gives back the whole picture.
INSTANTIATE_TEST_SUITE_P(FrameScaler, AspectFillCrop,
                         ::testing::Values(
                             // Same proportions: everything, whatever the size.
                             CropCase{{1920, 1080}, {1920, 1080}, {0, 0, 1920, 1080}},
                             CropCase{{1920, 1080}, {1280, 720}, {0, 0, 1920, 1080}},
                             // Two screens side by side: the middle half of the rows.
                             CropCase{{1920, 1080}, {3840, 1080}, {0, 270, 1920, 540}},
                             // A portrait screen: the middle columns.
                             CropCase{{1920, 1080}, {1080, 1920}, {656, 0, 608, 1080}},
                             // Uneven screens: 3200 x 1080 from a 1920 x 1080 picture.
                             CropCase{{1920, 1080}, {3200, 1080}, {0, 216, 1920, 648}},
                             // Nothing to show.
                             CropCase{{1920, 1080}, {0, 0}, {0, 0, 1920, 1080}}));

TEST(FrameScaler, FillsTheTargetWithTheMiddleOfThePicture) {
    ScratchFolder scratch;
    const fs::path clip = scratch.path() / "quarters.mp4";
    PictureClipSpec recipe;
    recipe.width = 128;
    recipe.height = 64;
    recipe.frameCount = 1;
    // Red left of x = 32, green up to 64, blue up to 96, white after.
    recipe.pixel = [](int, int x, int) {
        switch (x / 32) {
            case 0:
                return Rgb{230, 20, 20};
            case 1:
                return Rgb{20, 230, 20};
            case 2:
                return Rgb{20, 20, 230};
            default:
                return Rgb{230, 230, 230};
        }
    };
    ASSERT_TRUE(testing::writePictureClip(clip, recipe));
    auto opened = MediaDecoder::open(clip);
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_EQ(opened.value()->next(), MediaDecoder::Step::picture);

    // A square target keeps the middle 64 columns: green on the left half, blue on the right, scaled up.
    FrameScaler scaler(FramePool::make(1));
    // A 64-row picture cropped square keeps columns 32 to 96. Output x = 30 maps to about column
    // 42 and x = 170 to about column 86, well inside the green and blue bands.
    auto frame = scaler.scale(*opened.value()->picture(), {200, 200});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), (FrameSize{200, 200}));
    for (int y : {5, 100, 195}) {
        const Rgb left = testing::pixelOf(*frame, 30, y);
        const Rgb right = testing::pixelOf(*frame, 170, y);
        // The thresholds leave room for colours that come back altered after encoding and scaling.
        EXPECT_GT(left.green, 180) << "y " << y;
        EXPECT_LT(left.red, 70) << "y " << y;
        EXPECT_GT(right.blue, 180) << "y " << y;
        EXPECT_LT(right.green, 70) << "y " << y;
    }
}

}  // namespace
}  // namespace lumenvale
