/*
 * Runs playback of one file on the main thread, fed by a DecodeThread that only posts wake-ups
 * back. update is the one step that moves state forward. It delivers the duration and problems,
 * takes the first frame of a pass or the frame due now, and fires crossed boundaries and the end.
 * Last it calls schedule, which arms a clock timer for the next frame or boundary. A generation
 * counter, bumped by update, pause and seekToZero, makes any older timer do nothing. Observer
 * callbacks are collected and run only after the player's state is settled.
 */
#include "Services/VideoPlayback/VideoPlayer.h"

#include <algorithm>
#include <utility>

#include "Services/VideoPlayback/DecodeThread.h"

namespace lumenvale {

VideoPlayer::VideoPlayer(std::shared_ptr<MainExecutor> executor, std::shared_ptr<Clock> clock)
    : executor_(std::move(executor)), clock_(std::move(clock)) {}

VideoPlayer::~VideoPlayer() {
    // Balances the beginExternalWork still counted for the decode thread, so the executor is not
    // left waiting on a player that no longer exists.
    if (awaitingDecoder_) {
        executor_->endExternalWork();
    }
}

std::shared_ptr<VideoPlayer> VideoPlayer::make(std::shared_ptr<MainExecutor> executor,
                                               std::shared_ptr<Clock> clock, std::filesystem::path path,
                                               Options options) {
    std::shared_ptr<VideoPlayer> player(new VideoPlayer(executor, std::move(clock)));
    // The flag starts true to match the begin call below; update compares it with what the decoder
    // reports and ends the work when the decoder stops waking.
    player->awaitingDecoder_ = true;
    executor->beginExternalWork();  // until the file is open
    std::weak_ptr<VideoPlayer> weak = player;
    // The decode thread only posts; everything else happens here, on the main thread.
    auto wake = [executor, weak] {
        // Decoder wake-ups go straight to update through weak pointers, not through requestUpdate,
        // so a posted wake-up never keeps the player alive.
        executor->post([weak] {
            if (auto self = weak.lock()) {
                self->update();
            }
        });
    };
    player->decoder_ =
        std::make_unique<DecodeThread>(std::move(path), options.loops, options.size, std::move(wake));
    return player;
}

Duration VideoPlayer::currentTime() const {
    // The time stands still before the first frame, while paused and at the end. While running,
    // for example, a media time of 2 s at a clock base of 10 s gives 2.5 s at a clock reading of
    // 10.5 s.
    if (!running()) {
        return mediaAtBase_;
    }
    return mediaAtBase_ + (clock_->now() - base_);
}

void VideoPlayer::play() {
    if (playing_) {
        return;
    }
    playing_ = true;
    // The base set here counts only while a first frame is already shown; otherwise update resets
    // it when that frame arrives.
    base_ = clock_->now();
    requestUpdate();
}

void VideoPlayer::pause() {
    if (!playing_) {
        return;
    }
    // The time is frozen while `running()` is still true, so it includes the time played up to
    // now; the generation bump cancels the pending timer.
    mediaAtBase_ = currentTime();
    playing_ = false;
    ++generation_;
}

void VideoPlayer::seekToZero() {
    ++generation_;
    // With the last update at -1, a boundary at time 0 counts as passed again on the next pass.
    lastUpdate_ = Duration{-1};
    // The decoder's queue already follows the shown first frame, so restarting it would only
    // repeat work.
    if (pristine_) {
        // Still at the start: what the decode thread holds follows the first frame already.
        mediaAtBase_ = current_->time;
        base_ = clock_->now();
        requestUpdate();
        return;
    }
    // From here the pass waits for a new first frame, and the time stands still until it comes.
    decoder_->restart();
    awaitingFirst_ = true;
    atEnd_ = false;
    mediaAtBase_ = Duration{0};
    lastUpdate_ = Duration{-1};
    nextDue_.reset();
    requestUpdate();
}

void VideoPlayer::setSize(FrameSize size) {
    decoder_->setSize(size);
}

void VideoPlayer::loadDuration(std::function<void(std::optional<Duration>)> done) {
    durationWaiters_.push_back(std::move(done));
    requestUpdate();
}

void VideoPlayer::addBoundaryObserver(Duration time, std::function<void()> observer) {
    boundaries_.push_back({time, std::make_shared<std::function<void()>>(std::move(observer))});
    requestUpdate();
}

void VideoPlayer::removeBoundaryObservers() {
    boundaries_.clear();
}

void VideoPlayer::requestUpdate() {
    // At most one update is posted at a time; later requests before it runs are covered by it.
    if (updatePosted_) {
        return;
    }
    updatePosted_ = true;
    executor_->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->updatePosted_ = false;
            self->update();
        }
    });
}

void VideoPlayer::update() {
    // Observers run last, once the player's own state is settled: they may call back into it.
    std::vector<std::function<void()>> notices;
    bool willWake = false;

    // The duration is answered once the file is open or has failed to open; in the latter case
    // every waiter gets none.
    if (!infoDelivered_ && (decoder_->info() || decoder_->openFailed())) {
        infoDelivered_ = true;
    }
    if (infoDelivered_ && !durationWaiters_.empty()) {
        const auto info = decoder_->info();
        const std::optional<Duration> duration = info ? info->duration : std::nullopt;
        // The list is swapped out before the calls, so each waiter is called once, and one added
        // during a call waits for the next update.
        for (auto& waiter : std::exchange(durationWaiters_, {})) {
            notices.push_back([waiter = std::move(waiter), duration] { waiter(duration); });
        }
    }
    if (auto problem = decoder_->takeProblem(); problem && failureObserver_) {
        notices.push_back([observer = failureObserver_, text = std::move(*problem)] { observer(text); });
    }

    bool frameChanged = false;
    bool reachedEnd = false;
    // The first frame of a pass starts the clock: its own time becomes the media time at the
    // current instant.
    if (awaitingFirst_) {
        DecodeThread::Due first = decoder_->takeFirst();
        willWake = first.willWake;
        if (first.frame) {
            current_ = std::move(first.frame);
            frameChanged = true;
            awaitingFirst_ = false;
            pristine_ = true;
            mediaAtBase_ = current_->time;
            base_ = clock_->now();
            nextDue_ = first.next;
        } else if (first.end) {
            awaitingFirst_ = false;
            pristine_ = false;
            atEnd_ = true;
            reachedEnd = true;
            mediaAtBase_ = *first.end;
        }
    }
    if (!awaitingFirst_ && !atEnd_) {
        const Duration now = currentTime();
        // The decoder hands over the frame due at the current time and drops the frames that came
        // too late.
        DecodeThread::Due due = decoder_->take(now);
        willWake = due.willWake;
        if (due.frame) {
            current_ = std::move(due.frame);
            frameChanged = true;
            pristine_ = false;
        }
        nextDue_ = due.next;
        // Boundaries count only while time runs. Each one in (last update, now] fires: with the
        // last update at 4.9 s and now at 5.02 s, a boundary at 5 s fires once.
        if (running()) {
            for (const Boundary& boundary : boundaries_) {
                if (lastUpdate_ < boundary.time && boundary.time <= now) {
                    notices.push_back([observer = boundary.observer] { (*observer)(); });
                }
            }
            lastUpdate_ = now;
        }
        // At the end the time stops at the stated end time, and the last frame stays shown.
        if (due.end) {
            atEnd_ = true;
            reachedEnd = true;
            pristine_ = false;
            mediaAtBase_ = *due.end;
        }
    }
    if (frameChanged && frameObserver_) {
        // The frame observer goes first, so views have the new frame before boundary, end or
        // failure observers act.
        notices.insert(notices.begin(), frameObserver_);
    }
    if (reachedEnd && endObserver_) {
        notices.push_back(endObserver_);
    }
    // External work is begun or ended only on a change, so begin and end calls stay paired.
    if (willWake != awaitingDecoder_) {
        awaitingDecoder_ = willWake;
        willWake ? executor_->beginExternalWork() : executor_->endExternalWork();
    }
    schedule();
    // The notices run after scheduling, so an observer that pauses or seeks sees settled state and
    // bumps the generation past the timer just armed.
    for (auto& notice : notices) {
        notice();
    }
}

void VideoPlayer::schedule() {
    // Every schedule call makes every earlier timer stale, so at most one timer can still run
    // update.
    ++generation_;
    if (!running()) {
        return;
    }
    // The next wake-up is whichever comes first: the next frame's time or the next boundary not
    // yet passed.
    std::optional<Duration> wake = nextDue_;
    for (const Boundary& boundary : boundaries_) {
        if (boundary.time > lastUpdate_ && (!wake || boundary.time < *wake)) {
            wake = boundary.time;
        }
    }
    if (!wake) {
        return;  // the decode thread wakes us when the next frame arrives
    }
    // Media time is mapped to a clock instant. With a media time of 2 s at base T, a wake at 2.04
    // s gives T + 40 ms, and a time already behind gives T itself.
    const Instant at = base_ + (std::max(*wake, mediaAtBase_) - mediaAtBase_);
    clock_->scheduleAt(at, [weak = weak_from_this(), generation = generation_] {
        // A timer from an older generation finds a changed counter and does nothing.
        if (auto self = weak.lock(); self && self->generation_ == generation) {
            self->update();
        }
    });
}

}  // namespace lumenvale
