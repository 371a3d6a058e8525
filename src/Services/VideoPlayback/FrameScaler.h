#pragma once

#include <memory>

#include "Services/VideoPlayback/VideoFrame.h"

struct AVFrame;

namespace lumenvale {

// The part of a picture that an aspect fill shows: the picture is scaled to cover the whole target,
// keeping its proportions, and what overflows is cut evenly from both sides.
struct CropRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const CropRect&) const = default;
};

// In pixels of `source`; offsets are even, so that half-size colour planes crop at the same place.
CropRect aspectFillCrop(FrameSize source, FrameSize target);

// Turns decoded pictures into frames of the target size, aspect-filled. Scaling happens here, once per
// picture; a picture that needs neither scaling nor conversion is passed on without a copy. One thread at
// a time.
class FrameScaler {
public:
    explicit FrameScaler(std::shared_ptr<FramePool> pool);
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    // None when the picture's format cannot be converted.
    std::shared_ptr<VideoFrame> scale(const AVFrame& picture, FrameSize target);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumenvale
