/*
 * Declares a BackgroundSource whose frames come from one VideoPlayback, started in the constructor
 * and held for the source's whole life. The three overrides forward to that playback, and the
 * accessor exposes it read-only.
 */
#pragma once

#include <filesystem>
#include <memory>

#include "Features/Lock/BackgroundSource.h"
#include "Models/VideoLoopType.h"
#include "Services/VideoPlayback/VideoPlayback.h"

namespace lumenvale {

// A video played by FFmpeg, its frames painted without a copy.
class VideoFrameSource final : public BackgroundSource {
public:
    VideoFrameSource(VideoPlayback::Environment environment, const std::filesystem::path& path,
                     VideoLoopType loopType, QSize pixels, bool logsFailures);

    VideoFramePtr currentFrame() const override;
    void setTargetSize(QSize pixels) override;
    ObserverToken observe(std::function<void()> changed) override;

    const VideoPlayback& playback() const { return *playback_; }

private:
    std::shared_ptr<VideoPlayback> playback_;
};

}  // namespace lumenvale
