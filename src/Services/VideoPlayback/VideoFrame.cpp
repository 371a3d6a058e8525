#include "Services/VideoPlayback/VideoFrame.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace lumenvale {

namespace {

// Rows start on 64-byte boundaries, which the scaler's vector code wants.
int alignedBytesPerLine(int width) {
    return (width * 4 + 63) & ~63;
}

}  // namespace

VideoFrame::VideoFrame(FrameSize size, int bytesPerLine, std::uint8_t* pixels)
    : size_(size), bytesPerLine_(bytesPerLine), pixels_(pixels) {}

VideoFrame::~VideoFrame() {
    av_free(pixels_);
}

std::shared_ptr<FramePool> FramePool::make(std::size_t keep) {
    return std::make_shared<FramePool>(keep);
}

FramePool::~FramePool() {
    for (VideoFrame* frame : spare_) {
        delete frame;
    }
}

std::shared_ptr<VideoFrame> FramePool::acquire(FrameSize size) {
    VideoFrame* frame = nullptr;
    std::vector<VideoFrame*> stale;
    {
        std::lock_guard lock(mutex_);
        if (size != size_) {
            stale.swap(spare_);
            size_ = size;
        }
        if (!spare_.empty()) {
            frame = spare_.back();
            spare_.pop_back();
        }
    }
    for (VideoFrame* old : stale) {
        delete old;
    }
    if (!frame) {
        const int bytesPerLine = alignedBytesPerLine(size.width);
        auto* pixels = static_cast<std::uint8_t*>(
            av_malloc(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height)));
        if (!pixels) {
            return nullptr;
        }
        frame = new VideoFrame(size, bytesPerLine, pixels);
    }
    frame->time = Duration{0};
    std::weak_ptr<FramePool> pool = weak_from_this();
    return std::shared_ptr<VideoFrame>(frame, [pool](VideoFrame* returned) {
        if (auto owner = pool.lock()) {
            owner->recycle(returned);
        } else {
            delete returned;
        }
    });
}

void FramePool::recycle(VideoFrame* frame) {
    {
        std::lock_guard lock(mutex_);
        if (frame->size_ == size_ && spare_.size() < keep_) {
            spare_.push_back(frame);
            return;
        }
    }
    delete frame;
}

}  // namespace lumenvale
