/*
 * Runs the decode loop on its own thread and hands frames to the player through a short queue
 * guarded by one mutex. run() opens the file, then waits on changed_ until the queue has room, a
 * restart has bumped the epoch, or the object is being destroyed. Each picture is scaled and
 * pushed; at the end of a pass it either loops with a time offset or pushes an end mark and calls
 * finish. takeFirst and take pop due items through collect and notify changed_. Items and finish
 * calls carry the epoch they were decoded under, so work from before a restart is dropped.
 */
#include "Services/VideoPlayback/DecodeThread.h"

#include <pthread.h>

#include <utility>

#include "Services/VideoPlayback/FrameScaler.h"

namespace lumenvale {

// The pool holds two frames more than the queue's capacity of 3, five in all. thread_ is
// initialised last, so run() only starts once every other member exists.
DecodeThread::DecodeThread(std::filesystem::path path, bool loops, FrameSize size, std::function<void()> wake)
    : path_(std::move(path)),
      loops_(loops),
      wake_(std::move(wake)),
      pool_(FramePool::make(capacity + 2)),
      size_(size),
      thread_([this] { run(); }) {}

// Setting stop_ under the lock and then notifying wakes run() from its wait and makes push drop
// anything still being decoded; join then waits until run() sees stop_ and returns.
DecodeThread::~DecodeThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::optional<MediaDecoder::Info> DecodeThread::info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

bool DecodeThread::openFailed() const {
    std::lock_guard lock(mutex_);
    return openFailed_;
}

std::optional<std::string> DecodeThread::takeProblem() {
    std::lock_guard lock(mutex_);
    return std::exchange(problem_, std::nullopt);
}

void DecodeThread::restart() {
    {
        std::lock_guard lock(mutex_);
        if (!taken_) {
            return;  // what waits is the start of the file already
        }
        // A new epoch makes run() rewind on its next turn and makes push and finish ignore
        // anything still carrying the old one; playerWaiting_ lets the first frame of the new pass
        // wake the player.
        ++epoch_;
        taken_ = false;
        finished_ = false;
        queue_.clear();
        playerWaiting_ = true;
    }
    changed_.notify_all();
}

void DecodeThread::setSize(FrameSize size) {
    std::lock_guard lock(mutex_);
    size_ = size;
}

DecodeThread::Due DecodeThread::takeFirst() {
    std::unique_lock lock(mutex_);
    return collect(lock, std::nullopt);
}

DecodeThread::Due DecodeThread::take(Duration time) {
    std::unique_lock lock(mutex_);
    return collect(lock, time);
}

// With upTo empty, exactly one item is popped whatever its time; otherwise every item up to upTo
// is popped and only the newest frame is kept. Example: items at 0, 40 and 80 ms with upTo 50 ms
// give the 40 ms frame and next = 80 ms.
DecodeThread::Due DecodeThread::collect(std::unique_lock<std::mutex>& lock, std::optional<Duration> upTo) {
    Due due;
    bool tookAny = false;
    while (!queue_.empty()) {
        Item& item = queue_.front();
        const bool first = !upTo && !tookAny;
        if (!first && (!upTo || item.time > *upTo)) {
            due.next = item.time;
            break;
        }
        tookAny = true;
        if (item.frame) {
            due.frame = std::move(item.frame);
        } else {
            due.end = item.time;
        }
        queue_.pop_front();
    }
    if (tookAny) {
        taken_ = true;
    }
    // An empty queue with no end mark marks the player as waiting, so the next push calls wake_;
    // willWake is false once the thread has finished or could not open the file, as nothing more
    // will be pushed.
    if (queue_.empty() && !due.end) {
        playerWaiting_ = true;
        due.willWake = !finished_ && !openFailed_;
    }
    // Notified outside the lock, and only when something was popped, since only then has room
    // opened for run().
    lock.unlock();
    if (tookAny) {
        changed_.notify_all();
    }
    return due;
}

bool DecodeThread::push(std::uint64_t epoch, Item item) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // Items decoded before a restart, or while stopping, are dropped.
        if (epoch != epoch_ || stop_) {
            return false;
        }
        queue_.push_back(std::move(item));
        // Only the first push after the player found nothing calls wake_; clearing playerWaiting_
        // keeps later pushes from calling it again.
        wake = std::exchange(playerWaiting_, false);
    }
    if (wake) {
        wake_();
    }
    return true;
}

// The player is told even when nothing came, so that it never waits for a frame that will not come.
void DecodeThread::finish(std::uint64_t epoch) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (epoch != epoch_) {
            return;
        }
        finished_ = true;
        wake = std::exchange(playerWaiting_, false);
    }
    if (wake) {
        wake_();
    }
}

void DecodeThread::report(std::string problem) {
    {
        std::lock_guard lock(mutex_);
        // Only the first problem is kept; an open failure also sets reported_, so later reports
        // are dropped.
        if (reported_) {
            return;
        }
        reported_ = true;
        problem_ = std::move(problem);
    }
    wake_();
}

void DecodeThread::run() {
    pthread_setname_np(pthread_self(), "lumenvale-video");
    auto opened = MediaDecoder::open(path_);
    {
        std::lock_guard lock(mutex_);
        if (opened) {
            info_ = opened.value()->info();
        } else {
            openFailed_ = true;
            reported_ = true;
            problem_ = opened.error();
        }
    }
    // Called whether or not the file opened, so the player can read info() or openFailed().
    wake_();
    if (!opened) {
        return;
    }
    MediaDecoder& decoder = *opened.value();
    FrameScaler scaler(pool_);
    std::uint64_t epoch = 0;
    bool moved = false;     // pictures were decoded since the decoder was last at the start
    bool finished = false;  // nothing more to decode until a restart
    Duration offset{0};     // the length of the passes before this one
    Duration passEnd{0};    // the end of the last picture of this pass
    int pictures = 0;       // of this pass
    for (;;) {
        FrameSize size;
        bool restart = false;
        {
            std::unique_lock lock(mutex_);
            // With finished set, the loop sleeps until a restart or stop even if the queue is
            // empty, so a file that cannot go on is not decoded over and over.
            changed_.wait(
                lock, [&] { return stop_ || epoch_ != epoch || (!finished && queue_.size() < capacity); });
            if (stop_) {
                return;
            }
            if (epoch_ != epoch) {
                epoch = epoch_;
                restart = true;
            }
            // The size is read on every turn, so setSize applies from the next picture.
            size = size_;
        }
        if (restart) {
            offset = Duration{0};
            passEnd = Duration{0};
            pictures = 0;
            finished = false;
            // The decoder is rewound only if it has moved since it was last at the start; after
            // open or a rewind it is already there.
            if (moved && !decoder.rewind()) {
                report(decoder.takeError().value_or("the file cannot be read again"));
                finished = true;
                finish(epoch);
                continue;
            }
            moved = false;
        }

        const MediaDecoder::Step step = decoder.next();
        if (auto problem = decoder.takeError()) {
            report(std::move(*problem));
        }
        if (step == MediaDecoder::Step::picture) {
            moved = true;
            ++pictures;
            auto frame = scaler.scale(*decoder.picture(), size);
            if (!frame) {
                report("the pictures cannot be converted for display");
                finished = true;
                finish(epoch);
                continue;
            }
            // Pass times are shifted by the length of earlier passes: a 10 s loop gives its second
            // pass times from 10 s on.
            const Duration time = offset + decoder.pictureTime();
            frame->time = time;
            // passEnd is the latest picture time plus duration seen, so the end mark or next
            // offset falls after the last picture, not at its start.
            passEnd = std::max(passEnd, time + decoder.pictureDuration());
            push(epoch, Item{std::move(frame), time});
            continue;
        }

        if (pictures == 0) {
            // Nothing in the whole pass can be shown: going round again would only spin.
            report("the file has no picture that can be shown");
            finished = true;
            finish(epoch);
            continue;
        }
        if (!loops_) {
            // A null frame is the end mark, placed at the end of the last picture.
            push(epoch, Item{nullptr, passEnd});
            finished = true;
            finish(epoch);
            continue;
        }
        offset = passEnd;
        pictures = 0;
        if (!decoder.rewind()) {
            report(decoder.takeError().value_or("the file cannot be read again"));
            finished = true;
            finish(epoch);
            continue;
        }
        moved = false;
    }
}

}  // namespace lumenvale
