#include "Services/VideoPlayback/FrameScaler.h"

#include <algorithm>
#include <cmath>
#include <tuple>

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
            return picture.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        default:
            return SWS_CS_ITU601;
    }
}

}  // namespace

CropRect aspectFillCrop(FrameSize source, FrameSize target) {
    if (source.isEmpty() || target.isEmpty()) {
        return {0, 0, std::max(source.width, 0), std::max(source.height, 0)};
    }
    // Compare source.width / source.height with target.width / target.height without rounding.
    const long long left = static_cast<long long>(source.width) * target.height;
    const long long right = static_cast<long long>(target.width) * source.height;
    CropRect crop{0, 0, source.width, source.height};
    if (left > right) {
        // Wider than the target: the sides overflow.
        const int width = static_cast<int>(std::lround(static_cast<double>(right) / target.height));
        crop.width = std::clamp(width, 1, source.width);
        crop.x = evenDown((source.width - crop.width) / 2);
    } else if (left < right) {
        const int height = static_cast<int>(std::lround(static_cast<double>(left) / target.width));
        crop.height = std::clamp(height, 1, source.height);
        crop.y = evenDown((source.height - crop.height) / 2);
    }
    return crop;
}

struct FrameScaler::State {
    // What the contexts were made for.
    std::tuple<int, int, int, int, int, int, int> key{-1, 0, 0, 0, 0, 0, 0};
    std::unique_ptr<SwsContext, ContextFree> resize;   // cropped picture -> planar picture of the target size
    std::unique_ptr<SwsContext, ContextFree> convert;  // planar picture of the target size -> 32-bit RGB
    std::unique_ptr<AVFrame, FrameFree> cropped{av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFree> planar{av_frame_alloc()};
};

FrameScaler::FrameScaler() : state_(std::make_unique<State>()) {}

FrameScaler::~FrameScaler() = default;

bool FrameScaler::scale(const AVFrame& picture, VideoFrame& into) {
    State& s = *state_;
    const FrameSize target = into.size();
    if (target.isEmpty() || !s.cropped || !s.planar) {
        return false;
    }
    const CropRect crop = aspectFillCrop({picture.width, picture.height}, target);

    // A shallow view of the visible part: no pixels are copied.
    av_frame_unref(s.cropped.get());
    if (av_frame_ref(s.cropped.get(), &picture) < 0) {
        return false;
    }
    AVFrame& view = *s.cropped;
    view.crop_left = static_cast<size_t>(crop.x);
    view.crop_top = static_cast<size_t>(crop.y);
    view.crop_right = static_cast<size_t>(picture.width - crop.x - crop.width);
    view.crop_bottom = static_cast<size_t>(picture.height - crop.y - crop.height);
    if (av_frame_apply_cropping(&view, AV_FRAME_CROP_UNALIGNED) < 0) {
        return false;
    }

    const auto source = static_cast<AVPixelFormat>(view.format);
    const bool resizes = view.width != target.width || view.height != target.height;
    const int colorspace = colorspaceOf(picture);
    const int fullRange = picture.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const auto key = std::make_tuple(static_cast<int>(source), view.width, view.height, target.width,
                                     target.height, colorspace, fullRange);
    if (key != s.key) {
        s.key = {-1, 0, 0, 0, 0, 0, 0};
        s.resize.reset();
        s.convert.reset();
        av_frame_unref(s.planar.get());
        // Resizing straight into RGB goes through the library's slow per-pixel path; resizing the
        // planar picture and then converting it at its final size takes both fast paths.
        AVPixelFormat convertFrom = source;
        int convertWidth = view.width;
        int convertHeight = view.height;
        if (resizes) {
            s.resize.reset(sws_getContext(view.width, view.height, source, target.width, target.height,
                                          AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
            s.planar->format = AV_PIX_FMT_YUV420P;
            s.planar->width = target.width;
            s.planar->height = target.height;
            if (!s.resize || av_frame_get_buffer(s.planar.get(), 64) < 0) {
                return false;
            }
            convertFrom = AV_PIX_FMT_YUV420P;
            convertWidth = target.width;
            convertHeight = target.height;
        }
        s.convert.reset(sws_getContext(convertWidth, convertHeight, convertFrom, target.width, target.height,
                                       AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
        if (!s.convert) {
            return false;
        }
        const int* table = sws_getCoefficients(colorspace);
        const int* rgbTable = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(s.convert.get(), table, fullRange, rgbTable, 1, 0, 1 << 16, 1 << 16);
        if (s.resize) {
            sws_setColorspaceDetails(s.resize.get(), table, fullRange, table, fullRange, 0, 1 << 16, 1 << 16);
        }
        s.key = key;
    }

    uint8_t* destination[4] = {into.bits(), nullptr, nullptr, nullptr};
    int destinationStride[4] = {into.bytesPerLine(), 0, 0, 0};
    if (s.resize) {
        if (sws_scale(s.resize.get(), view.data, view.linesize, 0, view.height, s.planar->data,
                      s.planar->linesize) <= 0) {
            return false;
        }
        return sws_scale(s.convert.get(), s.planar->data, s.planar->linesize, 0, target.height, destination,
                         destinationStride) > 0;
    }
    return sws_scale(s.convert.get(), view.data, view.linesize, 0, view.height, destination,
                     destinationStride) > 0;
}

}  // namespace lumenvale
