#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "Clients/VideoReverserClient.h"
#include "Models/VideoLoopType.h"
#include "Runtime/Clock.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/ObserverToken.h"
#include "Services/VideoPlayback/VideoFrame.h"

namespace lumenvale {

class BounceLoopController;
class VideoPlayer;

// One background video playing: a plain loop, or the back-and-forth loop with its reversed copy, at one
// frame size. Views paint `currentFrame` whenever they are told it changed; several views can show one
// playback (the slices of a picture spread over all screens), so they never drift apart. Main thread only.
class VideoPlayback : public std::enable_shared_from_this<VideoPlayback> {
public:
    struct Environment {
        std::shared_ptr<MainExecutor> executor;
        std::shared_ptr<Clock> clock;
        VideoReverserClient reverser;  // for the back-and-forth loop
    };

    struct Options {
        std::filesystem::path path;
        VideoLoopType loopType = VideoLoopType::normal;
        FrameSize size;
        // Write "🎬 Video playback failed: …" when the file gives trouble (the lock screen does, the
        // settings preview does not).
        bool logsFailures = true;
    };

    static std::shared_ptr<VideoPlayback> start(Environment environment, Options options);
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    // The frame of the side that is shown; none until the first one is decoded.
    VideoFramePtr currentFrame() const;
    FrameSize size() const { return options_.size; }
    void setSize(FrameSize size);

    ObserverToken observeFrames(std::function<void()> observer);

    // For tests: the back-and-forth loop, when this playback is one.
    const BounceLoopController* bounce() const { return bounce_.get(); }

private:
    class Side;

    VideoPlayback(Environment environment, Options options);
    std::shared_ptr<Side> makeSide(const std::filesystem::path& path, bool loops);
    void notify();

    Environment environment_;
    Options options_;
    std::vector<std::shared_ptr<Side>> sides_;
    std::shared_ptr<BounceLoopController> bounce_;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> observers_;
    std::uint64_t nextObserver_ = 1;
};

}  // namespace lumenvale
