/*
 * Adapts one VideoPlayback to the BackgroundSource interface. The constructor starts that playback
 * at the given pixel size, and the frame, resize and observe calls all go straight to it, with
 * each QSize converted to the playback's width and height pair.
 */
#include "Features/Lock/VideoFrameSource.h"

#include <utility>

namespace lumenvale {

VideoFrameSource::VideoFrameSource(VideoPlayback::Environment environment, const std::filesystem::path& path,
                                   VideoLoopType loopType, QSize pixels, bool logsFailures)
    : playback_(VideoPlayback::start(std::move(environment),
                                     {path, loopType, {pixels.width(), pixels.height()}, logsFailures})) {}

VideoFramePtr VideoFrameSource::currentFrame() const {
    return playback_->currentFrame();
}

void VideoFrameSource::setTargetSize(QSize pixels) {
    playback_->setSize({pixels.width(), pixels.height()});
}

ObserverToken VideoFrameSource::observe(std::function<void()> changed) {
    return playback_->observeFrames(std::move(changed));
}

}  // namespace lumenvale
