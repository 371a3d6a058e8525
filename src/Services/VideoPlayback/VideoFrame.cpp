/*
 * Hands out 8-bit YUV 4:2:0 pictures whose planes either live in one aligned block of memory or
 * borrow the planes of a decoded picture. FramePool recycles these blocks. acquire takes a spare
 * frame of the requested size or allocates a new one, and returns it in a shared pointer. When the
 * last reference to that pointer goes, its deleter gives the frame back to recycle. recycle keeps
 * the frame only while it still matches the pool's current size and count limit.
 */
#include "Services/VideoPlayback/VideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace lumenvale {

namespace {

// Rows start on 64-byte boundaries, which the converters' vector code wants.
int aligned(int bytes) {
    // Rounds up to the next multiple of 64 by adding 63 and clearing the low six bits: 100 gives
    // 128, and 64 stays 64.
    return (bytes + 63) & ~63;
}

}  // namespace

VideoFrame::VideoFrame(FrameSize size, std::uint8_t* storage, const int strides[3])
    : size_(size), storage_(storage) {
    // Colour rows round up, so an odd height of 5 luma rows gets 3 colour rows.
    const int chromaHeight = (size.height + 1) / 2;
    planes_[0] = storage;
    // The three planes sit back to back in one block: luma rows times luma stride, then each
    // colour plane after it.
    planes_[1] = planes_[0] + static_cast<std::ptrdiff_t>(strides[0]) * size.height;
    planes_[2] = planes_[1] + static_cast<std::ptrdiff_t>(strides[1]) * chromaHeight;
    for (int i = 0; i < 3; ++i) {
        strides_[i] = strides[i];
    }
}

VideoFrame::VideoFrame(FrameSize size, AVFrame* picture) : size_(size), picture_(picture) {
    for (int i = 0; i < 3; ++i) {
        planes_[i] = picture->data[i];
        strides_[i] = picture->linesize[i];
    }
}

VideoFrame::~VideoFrame() {
    // Each constructor sets only one of the two owners, and both free calls do nothing on null, so
    // only the memory actually held is released.
    av_free(storage_);
    av_frame_free(&picture_);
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
        // A new size makes every spare frame useless; they are moved out under the lock and
        // deleted after it is released.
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
        // For example, width 1921 gives a luma stride of 1984 and colour widths of 961, padded to
        // 1024.
        const int strides[3] = {aligned(size.width), aligned((size.width + 1) / 2),
                                aligned((size.width + 1) / 2)};
        const int chromaHeight = (size.height + 1) / 2;
        const std::size_t bytes = static_cast<std::size_t>(strides[0]) * size.height +
                                  2 * static_cast<std::size_t>(strides[1]) * chromaHeight;
        auto* storage = static_cast<std::uint8_t*>(av_malloc(bytes));
        if (!storage) {
            return nullptr;
        }
        frame = new VideoFrame(size, storage, strides);
    }
    // A recycled frame still carries the time of its last use.
    frame->time = Duration{0};
    // The deleter holds only a weak pointer, so frames still in use do not keep the pool alive;
    // once the pool is gone they are simply deleted.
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
        // A frame of an older size, or one beyond `keep_` spares, is deleted outside the lock.
        if (frame->size_ == size_ && spare_.size() < keep_) {
            spare_.push_back(frame);
            return;
        }
    }
    delete frame;
}

}  // namespace lumenvale
