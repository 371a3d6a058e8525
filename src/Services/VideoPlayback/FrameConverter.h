#pragma once

#include <cstdint>
#include <memory>

#include "Services/VideoPlayback/VideoFrame.h"

namespace lumenvale {

// Turns part of a frame into 32-bit RGB (0xffRRGGBB in the machine's byte order, Qt's RGB32), one pixel
// per pixel, straight into the memory it is shown from. One thread at a time.
class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Whether converting this rectangle writes those pixels and no others. The converter works on pairs
    // of rows and on runs of 16 pixels, so other rectangles must go through a buffer of their own.
    static bool writesExactly(int x, int y, int width, int height);

    // Writes the rectangle (x, y, width, height) of `frame` at `destination`, rows `stride` bytes apart.
    // The rectangle starts on even coordinates and lies within the frame; the converter may write up to
    // one row and 15 pixels a row beyond it unless writesExactly says otherwise. False when it cannot.
    bool convert(const VideoFrame& frame, int x, int y, int width, int height, std::uint8_t* destination,
                 int stride);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumenvale
