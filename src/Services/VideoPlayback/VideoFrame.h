#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runtime/Time.h"

namespace lumenvale {

struct FrameSize {
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const FrameSize&) const = default;
};

// One picture ready to paint: 32-bit pixels 0xffRRGGBB in the machine's byte order (Qt's RGB32), rows
// `bytesPerLine` apart. Written by the decode thread, then published and
// never changed again.
class VideoFrame {
public:
    VideoFrame(FrameSize size, int bytesPerLine, std::uint8_t* pixels);
    ~VideoFrame();
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    FrameSize size() const { return size_; }
    int bytesPerLine() const { return bytesPerLine_; }
    const std::uint8_t* bits() const { return pixels_; }
    std::uint8_t* bits() { return pixels_; }

    // When the picture is shown, on its player's timeline.
    Duration time{0};

private:
    friend class FramePool;
    FrameSize size_;
    int bytesPerLine_;
    std::uint8_t* pixels_;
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
