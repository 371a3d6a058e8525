/*
 * Runs posted and delayed work on one worker thread that starts on demand and ends when idle.
 * post, schedule and stop change the queues under mutex_ and notify changed_. wake, called with
 * the lock held, joins a worker that ended idle and starts a new one. run takes ready work first,
 * then drops cancelled delayed work, then runs the earliest due deadline, and otherwise waits;
 * each item runs with the lock released.
 */
#include "Runtime/SerialQueue.h"

#include <pthread.h>

namespace lumenvale {

SerialQueue::SerialQueue(std::string name, Duration idleTimeout)
    : name_(std::move(name)), idleTimeout_(idleTimeout) {}

SerialQueue::~SerialQueue() {
    stop();
}

bool SerialQueue::hasThread() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void SerialQueue::stop() {
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // With no worker running, the queue is finished at once; otherwise run() finishes it after
        // draining ready_.
        if (!running_) {
            finished_ = true;
            delayed_.clear();
        }
        // The thread is moved out under the lock and joined outside it, because the worker needs
        // the lock to finish.
        worker = std::move(thread_);
    }
    changed_.notify_all();
    if (!worker.joinable()) {
        return;
    }
    // Joining the current thread would throw std::system_error, hence the detach.
    if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();  // the last owner went away from inside a work item
    } else {
        worker.join();
    }
}

void SerialQueue::wake() {
    if (running_ || stopping_) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join();  // a worker that ended when idle: it no longer needs the lock
    }
    running_ = true;
    // threadId_ is set by the worker itself and reset when run() returns; isCurrent compares
    // against it.
    thread_ = std::thread([this] {
        threadId_ = std::this_thread::get_id();
        // Thread names are limited to 15 bytes: the label's last part says enough.
        const auto dot = name_.rfind('.');
        // For example, "a.b.storage" gives "storage"; a name with no dot is used whole, then cut
        // to 15 bytes.
        const std::string tail = dot == std::string::npos ? name_ : name_.substr(dot + 1);
        pthread_setname_np(pthread_self(), tail.substr(0, 15).c_str());
        run();
    });
}

void SerialQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // post checks finished_ rather than stopping_, so work posted after stop() but before the
        // worker drains still runs.
        if (finished_) {
            return;
        }
        ready_.push_back(std::move(work));
        wake();
    }
    changed_.notify_all();
}

void SerialQueue::schedule(Clock::time_point at, Delayed delayed) {
    {
        std::lock_guard lock(mutex_);
        // Delayed work is refused as soon as stop begins, since run() drops delayed work when it
        // stops.
        if (stopping_) {
            return;
        }
        delayed_.emplace(at, std::move(delayed));
        wake();
    }
    changed_.notify_all();
}

ScheduledWork SerialQueue::postAfter(Duration delay, std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    schedule(Clock::now() + delay, Delayed{std::move(work), cancelled});
    return ScheduledWork(cancelled);
}

void SerialQueue::repeat(Clock::time_point at, Duration interval, std::shared_ptr<std::function<void()>> work,
                         std::shared_ptr<std::atomic<bool>> cancelled) {
    // The next run is due one interval after this run's deadline, not after now. With a 1s
    // interval from t=1s, a run that happens late at t=1.4s still schedules the next one at t=2s.
    // All runs share one flag, so a single cancel ends the chain.
    schedule(at, Delayed{[this, at, interval, work, cancelled] {
                             (*work)();
                             if (!cancelled->load()) {
                                 repeat(at + interval, interval, work, cancelled);
                             }
                         },
                         cancelled});
}

ScheduledWork SerialQueue::scheduleRepeating(Duration interval, std::function<void()> work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    repeat(Clock::now() + interval, interval, std::make_shared<std::function<void()>>(std::move(work)),
           cancelled);
    return ScheduledWork(cancelled);
}

std::vector<SerialQueue::Delayed> SerialQueue::takeCancelled() {
    std::vector<Delayed> cancelled;
    for (auto it = delayed_.begin(); it != delayed_.end();) {
        // Removed items are returned so that the caller destroys their closures outside the lock.
        if (it->second.cancelled->load()) {
            cancelled.push_back(std::move(it->second));
            it = delayed_.erase(it);
        } else {
            ++it;
        }
    }
    return cancelled;
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Ready work is checked before stopping_, so posted work drains before the worker
        // finishes.
        if (!ready_.empty()) {
            auto work = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
            continue;
        }
        if (stopping_) {
            finished_ = true;
            running_ = false;
            threadId_ = std::thread::id();
            // A moved-from multimap is only valid-but-unspecified; clear() makes it empty.
            auto dropped = std::move(delayed_);
            delayed_.clear();
            lock.unlock();
            return;  // `dropped` goes outside the lock: a closure's captures may post on their way out
        }
        if (auto cancelled = takeCancelled(); !cancelled.empty()) {
            lock.unlock();
            cancelled.clear();  // outside the lock, for the same reason
            lock.lock();
            continue;
        }
        if (!delayed_.empty()) {
            auto first = delayed_.begin();
            // The multimap is ordered by deadline and keeps equal keys in insertion order, so
            // begin() is the earliest due item.
            if (first->first <= Clock::now()) {
                Delayed due = std::move(first->second);
                delayed_.erase(first);
                // Catches a cancel that came after takeCancelled ran.
                if (due.cancelled->load()) {
                    continue;
                }
                lock.unlock();
                due.work();
                due.work = nullptr;
                lock.lock();
                continue;
            }
            // Wakes on a notify or at the deadline; the loop re-checks everything, since newly
            // added work may come first.
            changed_.wait_until(lock, first->first);
            continue;
        }
        // Nothing to do: wait a while for work, and end the thread if none comes.
        if (!changed_.wait_for(lock, idleTimeout_,
                               [this] { return stopping_ || !ready_.empty() || !delayed_.empty(); })) {
            // Returns with thread_ still joinable; the next wake() joins it before starting a new
            // worker.
            running_ = false;
            threadId_ = std::thread::id();
            return;
        }
    }
}

}  // namespace lumenvale
