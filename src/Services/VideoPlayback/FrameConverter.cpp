/*
 * Converts an even-aligned rectangle of a YUV 4:2:0 frame to RGB32 with libswscale. It keeps one
 * context between calls and rebuilds it only when the rectangle size or the frame's colour matrix
 * or range changes.
 */
#include "Services/VideoPlayback/FrameConverter.h"

#include <tuple>

extern "C" {
#include <libswscale/swscale.h>
}

namespace lumenvale {

struct FrameConverter::State {
    struct ContextFree {
        void operator()(SwsContext* context) const { sws_freeContext(context); }
    };
    std::unique_ptr<SwsContext, ContextFree> context;
    // The -1 colorspace matches no frame, though the empty context already forces the first build.
    std::tuple<int, int, int, bool> key{0, 0, -1, false};
};

FrameConverter::FrameConverter() : state_(std::make_unique<State>()) {}

FrameConverter::~FrameConverter() = default;

bool FrameConverter::writesExactly(int x, int y, int width, int height) {
    return x % 2 == 0 && y % 2 == 0 && width % 16 == 0 && height % 2 == 0 && width > 0 && height > 0;
}

bool FrameConverter::convert(const VideoFrame& frame, int x, int y, int width, int height,
                             std::uint8_t* destination, int stride) {
    const FrameSize size = frame.size();
    // Odd x or y is refused because the half-size chroma planes could not start at the same pixel.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x % 2 != 0 || y % 2 != 0 || x + width > size.width ||
        y + height > size.height) {
        return false;
    }
    const auto key = std::make_tuple(width, height, frame.colorspace, frame.fullRange);
    if (!state_->context || key != state_->key) {
        state_->context.reset(sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height,
                                             AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr));
        if (!state_->context) {
            return false;
        }
        const int* table = sws_getCoefficients(frame.colorspace);
        // Source coefficients and range come from the frame; the output uses the default
        // coefficients at full range, with brightness 0 and contrast and saturation at 1.0 in
        // 16.16 fixed point.
        sws_setColorspaceDetails(state_->context.get(), table, frame.fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        state_->key = key;
    }
    // Each plane pointer moves to the rectangle's corner; the chroma planes move by half, so (4,
    // 6) starts them at (2, 3).
    const std::uint8_t* source[4] = {
        frame.plane(0).data + static_cast<std::ptrdiff_t>(y) * frame.plane(0).stride + x,
        frame.plane(1).data + static_cast<std::ptrdiff_t>(y / 2) * frame.plane(1).stride + x / 2,
        frame.plane(2).data + static_cast<std::ptrdiff_t>(y / 2) * frame.plane(2).stride + x / 2, nullptr};
    const int sourceStride[4] = {frame.plane(0).stride, frame.plane(1).stride, frame.plane(2).stride, 0};
    std::uint8_t* target[4] = {destination, nullptr, nullptr, nullptr};
    const int targetStride[4] = {stride, 0, 0, 0};
    // sws_scale returns the number of rows written, so zero or less means nothing was converted.
    return sws_scale(state_->context.get(), source, sourceStride, 0, height, target, targetStride) > 0;
}

}  // namespace lumenvale
