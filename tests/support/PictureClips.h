#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace lumenvale {
class VideoFrame;
}

namespace lumenvale::testing {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// A clip the test makes itself: every pixel of every frame is what `pixel` says.
struct PictureClipSpec {
    int width = 64;
    int height = 48;
    int framesPerSecond = 10;
    int frameCount = 10;
    std::function<Rgb(int frame, int x, int y)> pixel;
    // MP4 only: the index before the pictures, as files made for streaming have it.
    bool indexAtStart = false;
};

// Writes an H.264 MP4, or an animated GIF when the name ends in ".gif" (in any case, as isGifPath says).
// False, with nothing usable written, when the encoder or the file fails.
bool writePictureClip(const std::filesystem::path& path, const PictureClipSpec& recipe);

// Clips whose frame k is one flat grey: greys far enough apart to tell every frame from its neighbours
// after lossy coding. Up to 11 frames.
std::uint8_t greyOfFrame(int frame);
// The frame whose grey `value` is, or -1 when it is none of them.
int frameOfGrey(int value);
PictureClipSpec greyFramesClip(int frameCount, int framesPerSecond = 10, int width = 64, int height = 48);

// The colour a frame shows at (x, y), turned into RGB as it is painted.
Rgb pixelOf(const VideoFrame& frame, int x, int y);

}  // namespace lumenvale::testing
