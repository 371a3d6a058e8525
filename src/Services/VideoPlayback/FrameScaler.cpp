/*
 * Crops each decoded picture to the target's proportions and scales it into a pooled YUV 4:2:0
 * frame, reusing one libswscale context and one cropping frame across calls. aspectFillCrop picks
 * the rectangle, and scale applies it as a cropped reference to the picture. That reference is
 * kept as it is when it is already 4:2:0 at the target size; otherwise it is scaled into a frame
 * from the pool. Each frame records its colour matrix and range so they can be turned into RGB
 * later.
 */
#include "Services/VideoPlayback/FrameScaler.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace lumenvale {

namespace {

struct ContextFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

int evenDown(int value) {
    // Clears the lowest bit: 421 becomes 420.
    return value & ~1;
}

// The colour matrix the picture was made with; unmarked pictures up to standard definition use BT.601.
int colorspaceOf(const AVFrame& picture) {
    switch (picture.colorspace) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_UNSPECIFIED:
            // Unmarked pictures taller than 576 rows are taken as BT.709; any other mark falls to
            // BT.601.
            return picture.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        default:
            return SWS_CS_ITU601;
    }
}

}  // namespace

CropRect aspectFillCrop(FrameSize source, FrameSize target) {
    if (source.isEmpty() || target.isEmpty()) {
        // With nothing to compare, the whole source is kept, with negative sizes taken as zero.
        return {0, 0, std::max(source.width, 0), std::max(source.height, 0)};
    }
    // Compare source.width / source.height with target.width / target.height without rounding.
    const long long left = static_cast<long long>(source.width) * target.height;
    // In long long, the products of two int sizes cannot overflow.
    const long long right = static_cast<long long>(target.width) * source.height;
    CropRect crop{0, 0, source.width, source.height};
    // Example: 1920x1080 into 1000x1000 gives left 1,920,000 and right 1,080,000, so the width
    // becomes round(1,080,000 / 1000) = 1080 and x = evenDown(420) = 420.
    if (left > right) {
        // Wider than the target: the sides overflow.
        const int width = static_cast<int>(std::lround(static_cast<double>(right) / target.height));
        // Clamped so that an extreme target still keeps at least one column and never more than
        // the source has.
        crop.width = std::clamp(width, 1, source.width);
        crop.x = evenDown((source.width - crop.width) / 2);
    } else if (left < right) {
        // Taller than the target: the top and bottom overflow, by the same reasoning with the
        // roles swapped.
        const int height = static_cast<int>(std::lround(static_cast<double>(left) / target.width));
        crop.height = std::clamp(height, 1, source.height);
        crop.y = evenDown((source.height - crop.height) / 2);
    }
    return crop;
}

struct FrameScaler::State {
    std::shared_ptr<FramePool> pool;
    // What the context was made for.
    std::tuple<int, int, int, int, int, int, bool> key{-1, 0, 0, 0, 0, 0, false};
    std::unique_ptr<SwsContext, ContextFree> context;
    // Reused for every picture; if this allocation failed, every scale returns null.
    std::unique_ptr<AVFrame, FrameFree> cropped{av_frame_alloc()};
};

FrameScaler::FrameScaler(std::shared_ptr<FramePool> pool) : state_(std::make_unique<State>()) {
    state_->pool = std::move(pool);
}

FrameScaler::~FrameScaler() = default;

std::shared_ptr<VideoFrame> FrameScaler::scale(const AVFrame& picture, FrameSize target) {
    State& s = *state_;
    if (target.isEmpty() || !s.cropped) {
        return nullptr;
    }
    const CropRect crop = aspectFillCrop({picture.width, picture.height}, target);

    // A view of the visible part: no pixels are copied.
    av_frame_unref(s.cropped.get());
    if (av_frame_ref(s.cropped.get(), &picture) < 0) {
        return nullptr;
    }
    AVFrame& view = *s.cropped;
    view.crop_left = static_cast<size_t>(crop.x);
    view.crop_top = static_cast<size_t>(crop.y);
    view.crop_right = static_cast<size_t>(picture.width - crop.x - crop.width);
    view.crop_bottom = static_cast<size_t>(picture.height - crop.y - crop.height);
    // Unaligned cropping moves the data pointers to the exact even offsets instead of adjusting
    // them for alignment.
    if (av_frame_apply_cropping(&view, AV_FRAME_CROP_UNALIGNED) < 0) {
        return nullptr;
    }
    const auto format = static_cast<AVPixelFormat>(view.format);
    const int colorspace = colorspaceOf(picture);
    // Full range comes from the range mark or from the JPEG variant of the 4:2:0 format.
    const bool fullRange = picture.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P;

    std::shared_ptr<VideoFrame> frame;
    if ((format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) && view.width == target.width &&
        view.height == target.height) {
        // Already what is shown: keep the decoded picture itself.
        AVFrame* kept = av_frame_clone(&view);
        if (!kept) {
            return nullptr;
        }
        frame = std::make_shared<VideoFrame>(target, kept);
    } else {
        const auto key = std::make_tuple(static_cast<int>(format), view.width, view.height, target.width,
                                         target.height, colorspace, fullRange);
        // The context is kept while format, sizes, matrix and range stay the same, so a steady
        // stream builds it once.
        if (!s.context || key != s.key) {
            s.context.reset(sws_getContext(view.width, view.height, format, target.width, target.height,
                                           AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
            if (!s.context) {
                // Resetting the key forces another attempt on the next call.
                s.key = {-1, 0, 0, 0, 0, 0, false};
                return nullptr;
            }
            // Values keep their range and matrix here; they are turned into RGB where they are painted.
            const int* table = sws_getCoefficients(colorspace);
            sws_setColorspaceDetails(s.context.get(), table, fullRange ? 1 : 0, table, fullRange ? 1 : 0, 0,
                                     1 << 16, 1 << 16);
            s.key = key;
        }
        // When the pool gives no frame of that size, the picture is dropped by returning null.
        frame = s.pool->acquire(target);
        if (!frame) {
            return nullptr;
        }
        std::uint8_t* planes[4] = {frame->mutablePlane(0), frame->mutablePlane(1), frame->mutablePlane(2),
                                   nullptr};
        const int strides[4] = {frame->plane(0).stride, frame->plane(1).stride, frame->plane(2).stride, 0};
        // view.data and linesize already point at the cropped corner, so the whole view is scaled.
        if (sws_scale(s.context.get(), view.data, view.linesize, 0, view.height, planes, strides) <= 0) {
            return nullptr;
        }
    }
    frame->colorspace = colorspace;
    frame->fullRange = fullRange;
    return frame;
}

}  // namespace lumenvale
