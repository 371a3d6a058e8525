#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Clients/VideoReverserClient.h"
#include "Runtime/Clock.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/Spawn.h"

namespace lumenvale {

// What the back-and-forth loop needs of a player. Each player plays one item; its end notices are handed
// to the controller with the item's identity.
class BouncePlayer {
public:
    using ItemID = std::uint64_t;

    virtual ~BouncePlayer() = default;
    virtual ItemID item() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekToZero() = 0;
    // Shows or hides the player's picture, at once.
    virtual void setVisible(bool visible) = 0;
    // Calls `done` on the main thread with the item's duration, or none when it has none.
    virtual void loadDuration(std::function<void(std::optional<Duration>)> done) = 0;
    virtual void addBoundaryObserver(Duration time, std::function<void()> observer) = 0;
    virtual void removeBoundaryObservers() = 0;
};

// Plays a video forwards and then backwards, forever: the forward player plays the file, the reverse
// player its reversed copy, and at each end the pictures swap at once. 0.3 s before a side ends, the
// other side starts from its beginning behind the visible one, so that its picture is already running
// at the swap; the side that ended keeps its last frame for 0.1 s, then pauses.
//
// Until the reversed copy is there, and for good when there is none, the forward video restarts at
// each end. A copy that arrives during a pass is taken over at the pass's next boundary. Main thread only.
class BounceLoopController : public std::enable_shared_from_this<BounceLoopController> {
public:
    struct Environment {
        std::shared_ptr<MainExecutor> executor;
        std::shared_ptr<Clock> clock;
        VideoReverserClient reverser;
        // Makes the reverse player for the reversed copy; its end notices must reach itemDidEnd.
        std::function<std::shared_ptr<BouncePlayer>(const std::filesystem::path& reversed)> makeReversePlayer;
    };

    static constexpr Duration preEndLead = std::chrono::milliseconds(300);
    static constexpr Duration holdAfterSwap = std::chrono::milliseconds(100);

    static std::shared_ptr<BounceLoopController> make(Environment environment, std::filesystem::path source,
                                                      std::shared_ptr<BouncePlayer> forward);
    ~BounceLoopController();
    BounceLoopController(const BounceLoopController&) = delete;
    BounceLoopController& operator=(const BounceLoopController&) = delete;

    // Starts the forward side and asks for the reversed copy.
    void start();
    // An item played to its end; notices of items that are not this loop's own are ignored.
    void itemDidEnd(BouncePlayer::ItemID item);
    // The reverse side cannot show a single picture (a damaged copy): it is dropped, and the forward video
    // restarts at each end as without a copy.
    void reverseSideFailed();
    // Stops both sides and forgets them; a reversed copy that arrives later is not used.
    void cleanup();

    bool isPlayingForward() const { return isPlayingForward_; }
    const std::shared_ptr<BouncePlayer>& forwardPlayer() const { return forward_; }
    const std::shared_ptr<BouncePlayer>& reversePlayer() const { return reverse_; }

private:
    BounceLoopController(Environment environment, std::filesystem::path source,
                         std::shared_ptr<BouncePlayer> forward);

    void addPreEndObserver(const std::shared_ptr<BouncePlayer>& player, bool forward);
    void setupReversePlayer(const std::filesystem::path& reversed);
    void forwardPreEnd();
    void reversePreEnd();
    void forwardDidEnd();
    void reverseDidEnd();
    void pauseLater(const std::shared_ptr<BouncePlayer>& player);

    Environment environment_;
    std::filesystem::path source_;
    std::shared_ptr<BouncePlayer> forward_;
    std::shared_ptr<BouncePlayer> reverse_;
    bool isPlayingForward_ = true;
    // The hidden side was started at this pass's pre-end boundary, so a swap lands on a running picture.
    bool otherSideStarted_ = false;
    std::uint64_t swaps_ = 0;
    bool dismantled_ = false;
    TaskHandle reversedVideoTask_;
};

}  // namespace lumenvale
