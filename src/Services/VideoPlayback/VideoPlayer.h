#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Clock.h"
#include "Runtime/MainExecutor.h"
#include "Services/VideoPlayback/VideoFrame.h"

namespace lumenvale {

class DecodeThread;

// Plays one file, muted, on a clock: it shows the frame whose time has come, drops the ones that came
// too late, and tells its observers when a boundary time is passed, when the file has played to its end
// (a player that does not loop stops there, on its last frame) and when the file gave trouble. Playback
// waits for the first frame of a pass before its time starts running. Main thread only; the decoding runs
// on a thread of the player's own.
class VideoPlayer : public std::enable_shared_from_this<VideoPlayer> {
public:
    struct Options {
        bool loops = false;
        FrameSize size;  // of the frames, aspect-filled
    };

    static std::shared_ptr<VideoPlayer> make(std::shared_ptr<MainExecutor> executor,
                                             std::shared_ptr<Clock> clock, std::filesystem::path path,
                                             Options options);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    void play();
    void pause();
    void seekToZero();
    bool isPlaying() const { return playing_; }
    Duration currentTime() const;

    VideoFramePtr currentFrame() const { return current_; }
    void setSize(FrameSize size);

    // Called once with the file's duration, or none when the file gives none or cannot be opened.
    void loadDuration(std::function<void(std::optional<Duration>)> done);
    // Called each time playback passes `time` going forwards.
    void addBoundaryObserver(Duration time, std::function<void()> observer);
    void removeBoundaryObservers();
    void setEndObserver(std::function<void()> observer) { endObserver_ = std::move(observer); }
    // With a description for a log line; at most once.
    void setFailureObserver(std::function<void(const std::string&)> observer) {
        failureObserver_ = std::move(observer);
    }
    void setFrameObserver(std::function<void()> observer) { frameObserver_ = std::move(observer); }

private:
    struct Boundary {
        Duration time;
        std::shared_ptr<std::function<void()>> observer;
    };

    VideoPlayer(std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock);
    bool running() const { return playing_ && !awaitingFirst_ && !atEnd_; }
    void requestUpdate();
    void update();
    void schedule();

    std::shared_ptr<MainExecutor> executor_;
    std::shared_ptr<Clock> clock_;
    std::unique_ptr<DecodeThread> decoder_;

    bool playing_ = false;
    bool awaitingFirst_ = true;  // no frame of this pass shown yet; the time stands still
    bool atEnd_ = false;
    // Only the first frame of this pass has been taken: seeking to zero needs no new decoding.
    bool pristine_ = false;
    Duration mediaAtBase_{0};  // the time at `base_` (while running) or the time it stands at
    Instant base_{};
    Duration lastUpdate_{-1};  // the time of the last update, for passing boundaries
    std::optional<Duration> nextDue_;
    VideoFramePtr current_;
    std::vector<Boundary> boundaries_;
    std::uint64_t generation_ = 0;
    bool updatePosted_ = false;
    // Waiting for the decode thread, which will post back: a test executor waits for it when idle.
    bool awaitingDecoder_ = false;
    bool infoDelivered_ = false;
    std::vector<std::function<void(std::optional<Duration>)>> durationWaiters_;
    std::function<void()> endObserver_;
    std::function<void(const std::string&)> failureObserver_;
    std::function<void()> frameObserver_;
};

}  // namespace lumenvale
