#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runtime/Time.h"

struct AVFrame;

namespace lumenvale {

struct FrameSize {
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const FrameSize&) const = default;
};

// One picture at the size it is shown: 8-bit YUV 4:2:0 (a full-size luma plane and two half-size colour
// planes), with the colour matrix that turns it into RGB. Filled by the decode thread, then published and
// never changed again. Turned into RGB only where it is painted (FrameConverter), so that a picture is
// written once on its way to the screen.
class VideoFrame {
public:
    struct Plane {
        const std::uint8_t* data = nullptr;
        int stride = 0;
    };

    // Planes of memory of its own (from a FramePool).
    VideoFrame(FrameSize size, std::uint8_t* storage, const int strides[3]);
    // The planes of a decoded picture, held without a copy.
    VideoFrame(FrameSize size, AVFrame* picture);
    ~VideoFrame();
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    FrameSize size() const { return size_; }
    // 0: luma; 1 and 2: the colour planes, half the size rounded up.
    Plane plane(int index) const { return {planes_[index], strides_[index]}; }
    std::uint8_t* mutablePlane(int index) { return planes_[index]; }

    // When the picture is shown, on its player's timeline.
    Duration time{0};
    // An SWS_CS_* colour matrix, and whether the values use the full 0-255 range.
    int colorspace = 0;
    bool fullRange = false;

private:
    friend class FramePool;
    FrameSize size_;
    std::uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
    int strides_[3] = {0, 0, 0};
    std::uint8_t* storage_ = nullptr;
    AVFrame* picture_ = nullptr;
};

using VideoFramePtr = std::shared_ptr<const VideoFrame>;

// Recycles frame memory, so a playing video allocates nothing once it runs. Frames handed out return
// their memory here when the last reference goes (from any thread); the pool keeps at most `keep` spare
// frames, all of the size last asked for.
class FramePool : public std::enable_shared_from_this<FramePool> {
public:
    static std::shared_ptr<FramePool> make(std::size_t keep);

    std::shared_ptr<VideoFrame> acquire(FrameSize size);

    explicit FramePool(std::size_t keep) : keep_(keep) {}
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

private:
    void recycle(VideoFrame* frame);

    std::mutex mutex_;
    std::size_t keep_;
    FrameSize size_;
    std::vector<VideoFrame*> spare_;
};

}  // namespace lumenvale
