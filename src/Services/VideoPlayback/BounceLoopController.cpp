/*
 * Runs the bounce loop over two players: start plays the forward side and fetches the reversed
 * copy through the executor; each side's loaded duration installs a boundary 0.3 s before its end
 * that starts the hidden side; itemDidEnd swaps visibility, and pauseLater pauses the old side 0.1
 * s later. isPlayingForward_, otherSideStarted_ and swaps_ tie these callbacks together; each
 * callback holds only weak references and checks dismantled_, so any that fire after cleanup or
 * destruction do nothing.
 */
#include "Services/VideoPlayback/BounceLoopController.h"

#include <utility>

#include "Services/FileLog.h"

namespace lumenvale {

BounceLoopController::BounceLoopController(Environment environment, std::filesystem::path source,
                                           std::shared_ptr<BouncePlayer> forward)
    : environment_(std::move(environment)), source_(std::move(source)), forward_(std::move(forward)) {}

BounceLoopController::~BounceLoopController() {
    // cleanup returns at once when already run, so an earlier explicit call is harmless.
    cleanup();
}

std::shared_ptr<BounceLoopController> BounceLoopController::make(Environment environment,
                                                                 std::filesystem::path source,
                                                                 std::shared_ptr<BouncePlayer> forward) {
    // The private constructor forces shared ownership, without which weak_from_this is empty and
    // every callback would drop out.
    return std::shared_ptr<BounceLoopController>(
        new BounceLoopController(std::move(environment), std::move(source), std::move(forward)));
}

void BounceLoopController::start() {
    if (dismantled_ || !forward_) {
        return;
    }
    isPlayingForward_ = true;
    otherSideStarted_ = false;
    forward_->setVisible(true);
    forward_->play();
    addPreEndObserver(forward_, true);

    // Without a reverser reverse_ stays null, and forwardDidEnd restarts the forward side at each
    // end.
    if (!environment_.reverser.getReversedVideo) {
        fileLog("🎬 No reversed video available, will restart forward", FileLogLevel::warning);
        return;
    }
    std::weak_ptr<BounceLoopController> weak = weak_from_this();
    reversedVideoTask_ = spawn(
        environment_.executor,
        [reverser = environment_.reverser, source = source_] {
            return reverser.getReversedVideo(source, {});
        },
        [weak](std::optional<std::filesystem::path> reversed) {
            auto self = weak.lock();
            if (!self || self->dismantled_) {
                return;
            }
            if (!reversed) {
                fileLog("🎬 No reversed video available, will restart forward", FileLogLevel::warning);
                return;
            }
            self->setupReversePlayer(*reversed);
        });
}

void BounceLoopController::addPreEndObserver(const std::shared_ptr<BouncePlayer>& player, bool forward) {
    std::weak_ptr<BounceLoopController> weak = weak_from_this();
    std::weak_ptr<BouncePlayer> weakPlayer = player;
    player->loadDuration([weak, weakPlayer, forward](std::optional<Duration> duration) {
        auto self = weak.lock();
        auto target = weakPlayer.lock();
        // Without a usable duration the side gets no boundary, and its end alone moves the loop on.
        if (!self || !target || self->dismantled_ || !duration || *duration <= preEndLead) {
            return;
        }
        target->addBoundaryObserver(*duration - preEndLead, [weak, forward] {
            if (auto owner = weak.lock()) {
                forward ? owner->forwardPreEnd() : owner->reversePreEnd();
            }
        });
    });
}

void BounceLoopController::setupReversePlayer(const std::filesystem::path& reversed) {
    auto player = environment_.makeReversePlayer ? environment_.makeReversePlayer(reversed) : nullptr;
    if (!player) {
        return;
    }
    reverse_ = std::move(player);
    // Hidden and at its start until the forward side's boundary starts it.
    reverse_->setVisible(false);
    reverse_->seekToZero();
    addPreEndObserver(reverse_, false);
}

void BounceLoopController::forwardPreEnd() {
    // A boundary that fires while the reverse side is already shown, or with no copy yet, is
    // ignored.
    if (dismantled_ || !reverse_ || !isPlayingForward_) {
        return;
    }
    reverse_->seekToZero();
    reverse_->play();
    otherSideStarted_ = true;
}

void BounceLoopController::reversePreEnd() {
    if (dismantled_ || !forward_ || isPlayingForward_) {
        return;
    }
    forward_->seekToZero();
    forward_->play();
    otherSideStarted_ = true;
}

void BounceLoopController::itemDidEnd(BouncePlayer::ItemID item) {
    if (dismantled_) {
        return;
    }
    if (forward_ && item == forward_->item()) {
        forwardDidEnd();
    } else if (reverse_ && item == reverse_->item()) {
        reverseDidEnd();
    }
}

void BounceLoopController::forwardDidEnd() {
    // A copy that arrived after this pass's boundary has not been started: swapping to it would show a
    // still picture, so the forward side goes round once more and the copy takes over next time.
    if (!reverse_ || !otherSideStarted_) {
        otherSideStarted_ = false;
        forward_->seekToZero();
        forward_->play();
        return;
    }
    isPlayingForward_ = false;
    otherSideStarted_ = false;
    // The counter lets pauseLater and reverseSideFailed tell a pending pause from a later swap.
    ++swaps_;
    reverse_->setVisible(true);
    forward_->setVisible(false);
    pauseLater(forward_);
}

void BounceLoopController::reverseDidEnd() {
    if (!forward_) {
        return;
    }
    // Without a boundary on the reverse side the forward side has not been started yet.
    if (!otherSideStarted_) {
        forward_->seekToZero();
        forward_->play();
    }
    isPlayingForward_ = true;
    otherSideStarted_ = false;
    ++swaps_;
    forward_->setVisible(true);
    reverse_->setVisible(false);
    pauseLater(reverse_);
}

void BounceLoopController::pauseLater(const std::shared_ptr<BouncePlayer>& player) {
    std::weak_ptr<BounceLoopController> weak = weak_from_this();
    std::weak_ptr<BouncePlayer> weakPlayer = player;
    const std::uint64_t swap = swaps_;
    // Swap at t; at t + 0.1 s the old side pauses only if no newer swap happened and the hidden
    // side has not been started again.
    environment_.clock->scheduleAt(environment_.clock->now() + holdAfterSwap, [weak, weakPlayer, swap] {
        auto self = weak.lock();
        auto target = weakPlayer.lock();
        // Not when the side has been started again in the meantime (a side shorter than the hold).
        if (self && target && !self->dismantled_ && self->swaps_ == swap && !self->otherSideStarted_) {
            target->pause();
        }
    });
}

void BounceLoopController::reverseSideFailed() {
    if (dismantled_ || !reverse_) {
        return;
    }
    // Forward is restarted and shown only when the reverse side was the one on screen.
    const bool wasShown = !isPlayingForward_;
    reverse_->removeBoundaryObservers();
    reverse_->pause();
    reverse_->setVisible(false);
    reverse_.reset();
    otherSideStarted_ = false;
    ++swaps_;  // a pending pause belongs to the loop that was
    fileLog("🎬 No reversed video available, will restart forward", FileLogLevel::warning);
    if (wasShown) {
        isPlayingForward_ = true;
        forward_->seekToZero();
        forward_->play();
        forward_->setVisible(true);
    }
}

void BounceLoopController::cleanup() {
    if (dismantled_) {
        return;
    }
    dismantled_ = true;
    reversedVideoTask_.cancel();
    // The list holds copies of both pointers, so resetting the members afterwards is unaffected.
    for (const auto& player : {forward_, reverse_}) {
        if (player) {
            player->removeBoundaryObservers();
            player->pause();
        }
    }
    forward_.reset();
    reverse_.reset();
}

}  // namespace lumenvale
