/*
 * Builds a background playback from one or more VideoPlayers, each wrapped in a Side that records
 * whether its picture is shown. A plain loop is one looping side, made visible and started at
 * once. A back-and-forth loop starts with one non-looping side and hands it to a
 * BounceLoopController. The controller asks for the reversed side through a factory and flips
 * visibility at each turn. The players' frame, end and failure callbacks reach the playback
 * through weak pointers. They end in notify, which tells every frame observer, or in the
 * controller.
 */
#include "Services/VideoPlayback/VideoPlayback.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "Services/FileLog.h"
#include "Services/VideoPlayback/BounceLoopController.h"
#include "Services/VideoPlayback/VideoPlayer.h"

namespace lumenvale {

namespace {

BouncePlayer::ItemID nextItemID() {
    // Item IDs count up from 1 and are unique across every playback in the process, since the
    // counter is static and atomic.
    static std::atomic<BouncePlayer::ItemID> next{1};
    return next++;
}

}  // namespace

// One player and whether its picture is the one shown.
class VideoPlayback::Side final : public BouncePlayer {
public:
    Side(std::shared_ptr<VideoPlayer> player, std::function<void()> visibilityChanged)
        : player_(std::move(player)), visibilityChanged_(std::move(visibilityChanged)) {}

    const std::shared_ptr<VideoPlayer>& player() const { return player_; }
    bool isVisible() const { return visible_; }

    ItemID item() const override { return item_; }
    void play() override { player_->play(); }
    void pause() override { player_->pause(); }
    void seekToZero() override { player_->seekToZero(); }
    // Observers hear only real changes of visibility, not repeated calls with the same value.
    void setVisible(bool visible) override {
        if (visible_ != visible) {
            visible_ = visible;
            visibilityChanged_();
        }
    }
    void loadDuration(std::function<void(std::optional<Duration>)> done) override {
        player_->loadDuration(std::move(done));
    }
    void addBoundaryObserver(Duration time, std::function<void()> observer) override {
        player_->addBoundaryObserver(time, std::move(observer));
    }
    void removeBoundaryObservers() override { player_->removeBoundaryObservers(); }

private:
    std::shared_ptr<VideoPlayer> player_;
    std::function<void()> visibilityChanged_;
    ItemID item_ = nextItemID();
    bool visible_ = false;
};

VideoPlayback::VideoPlayback(Environment environment, Options options)
    : environment_(std::move(environment)), options_(std::move(options)) {}

VideoPlayback::~VideoPlayback() {
    // The controller is cleaned up only in the back-and-forth mode, the only mode that creates
    // one.
    if (bounce_) {
        bounce_->cleanup();
    }
}

std::shared_ptr<VideoPlayback> VideoPlayback::start(Environment environment, Options options) {
    std::shared_ptr<VideoPlayback> playback(new VideoPlayback(std::move(environment), std::move(options)));
    // In the back-and-forth mode the forward side must not loop by itself: the controller decides
    // what plays after it ends.
    const bool bounces = playback->options_.loopType == VideoLoopType::bounce;
    auto forward = playback->makeSide(playback->options_.path, !bounces);
    if (!bounces) {
        forward->setVisible(true);
        forward->play();
        return playback;
    }

    // The factory holds the playback weakly, so it returns no player once the playback is gone
    // rather than keeping it alive.
    std::weak_ptr<VideoPlayback> weak = playback;
    BounceLoopController::Environment loop{playback->environment_.executor, playback->environment_.clock,
                                           playback->environment_.reverser, nullptr};
    loop.makeReversePlayer = [weak](const std::filesystem::path& reversed) -> std::shared_ptr<BouncePlayer> {
        auto self = weak.lock();
        return self ? self->makeSide(reversed, false) : nullptr;
    };
    playback->bounce_ = BounceLoopController::make(std::move(loop), playback->options_.path, forward);
    playback->bounce_->start();
    return playback;
}

std::shared_ptr<VideoPlayback::Side> VideoPlayback::makeSide(const std::filesystem::path& path, bool loops) {
    // Every callback below holds the playback and its side weakly. The playback owns the side,
    // which owns the player, which owns these callbacks, so strong references would form a cycle.
    std::weak_ptr<VideoPlayback> weak = weak_from_this();
    auto player = VideoPlayer::make(environment_.executor, environment_.clock, path, {loops, options_.size});
    auto side = std::make_shared<Side>(player, [weak] {
        if (auto self = weak.lock()) {
            self->notify();
        }
    });
    std::weak_ptr<Side> weakSide = side;
    // A hidden side keeps decoding, but its frames wake no view until the side is the one shown.
    player->setFrameObserver([weak, weakSide] {
        auto self = weak.lock();
        auto shown = weakSide.lock();
        if (self && shown && shown->isVisible()) {
            self->notify();
        }
    });
    // The item ID is copied in, so the controller can tell which side ended even once the side
    // itself is gone.
    player->setEndObserver([weak, item = side->item()] {
        if (auto self = weak.lock(); self && self->bounce_) {
            self->bounce_->itemDidEnd(item);
        }
    });
    // The first side made is always the forward one from start; any side made later comes from the
    // reverse factory.
    const bool reverse = !sides_.empty();
    player->setFailureObserver([weak, weakSide, reverse,
                                logs = options_.logsFailures](const std::string& description) {
        if (logs) {
            fileLog(
                "🎬 Video playback failed: " + (description.empty() ? std::string("unknown") : description),
                FileLogLevel::warning);
        }
        auto self = weak.lock();
        auto failed = weakSide.lock();
        // A reversed copy of which not one picture can be shown would leave the screen empty at each turn.
        if (self && failed && reverse && self->bounce_ && !failed->player()->currentFrame()) {
            self->bounce_->reverseSideFailed();
        }
    });
    sides_.push_back(side);
    return side;
}

// Sides are checked in creation order; with no side visible, or before the first decoded frame,
// the result is null.
VideoFramePtr VideoPlayback::currentFrame() const {
    for (const auto& side : sides_) {
        if (side->isVisible()) {
            return side->player()->currentFrame();
        }
    }
    return nullptr;
}

void VideoPlayback::setSize(FrameSize size) {
    // An unchanged size returns early, so the decoders are not asked to resize.
    if (size == options_.size) {
        return;
    }
    options_.size = size;
    for (const auto& side : sides_) {
        side->player()->setSize(size);
    }
}

ObserverToken VideoPlayback::observeFrames(std::function<void()> observer) {
    // Each observer gets a fresh ID, so removing one entry through its token never touches
    // another, even one with an equal function.
    const std::uint64_t id = nextObserver_++;
    observers_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(observer)));
    // A token that outlives the playback finds nothing to remove and does nothing.
    return ObserverToken([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) {
            std::erase_if(self->observers_, [id](const auto& entry) { return entry.first == id; });
        }
    });
}

void VideoPlayback::notify() {
    // A copy: observers may come and go while they are told.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) {
        (*observer)();
    }
}

}  // namespace lumenvale
