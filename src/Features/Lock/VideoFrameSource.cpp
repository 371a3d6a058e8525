#include "Features/Lock/VideoFrameSource.h"

#include <utility>

namespace lumenvale {

VideoFrameSource::VideoFrameSource(VideoPlayback::Environment environment, const std::filesystem::path& path,
                                   VideoLoopType loopType, QSize pixels, bool logsFailures)
    : playback_(VideoPlayback::start(std::move(environment),
                                     {path, loopType, {pixels.width(), pixels.height()}, logsFailures})) {}

QImage VideoFrameSource::currentImage() const {
    VideoFramePtr frame = playback_->currentFrame();
    if (!frame) {
        return {};
    }
    const FrameSize size = frame->size();
    const std::uint8_t* bits = frame->bits();
    const int bytesPerLine = frame->bytesPerLine();
    // The image shares the frame's memory and keeps the frame until the image is gone.
    auto* kept = new VideoFramePtr(std::move(frame));
    return QImage(
        bits, size.width, size.height, bytesPerLine, QImage::Format_RGB32,
        [](void* frame) { delete static_cast<VideoFramePtr*>(frame); }, kept);
}

void VideoFrameSource::setTargetSize(QSize pixels) {
    playback_->setSize({pixels.width(), pixels.height()});
}

ObserverToken VideoFrameSource::observe(std::function<void()> changed) {
    return playback_->observeFrames(std::move(changed));
}

}  // namespace lumenvale
