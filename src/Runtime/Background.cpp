/*
 * Grows a pool of detached worker threads on demand: submitting a job starts a new thread whenever
 * fewer threads are idle than jobs are queued. Workers share one locked block with the pool, wait
 * on its condition variable up to the idle timeout, and exit when that passes with no work or when
 * stopping is set.
 */
#include "Runtime/Background.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace lumenvale {

struct BackgroundPool::Shared {
    explicit Shared(std::chrono::milliseconds idle) : idleTimeout(idle) {}

    const std::chrono::milliseconds idleTimeout;
    std::mutex mutex;
    std::condition_variable available;
    std::deque<std::function<void()>> jobs;
    std::size_t threads = 0;
    std::size_t idle = 0;
    bool stopping = false;
};

BackgroundPool& BackgroundPool::shared() {
    static BackgroundPool pool;
    return pool;
}

BackgroundPool::BackgroundPool(std::chrono::milliseconds idleTimeout)
    : shared_(std::make_shared<Shared>(idleTimeout)) {}

BackgroundPool::~BackgroundPool() {
    // Queued jobs are moved out and destroyed only after the lock is released, so their captures
    // are not torn down while holding the mutex.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        dropped.swap(shared_->jobs);
    }
    shared_->available.notify_all();
}

void BackgroundPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) {
            return;
        }
        shared_->jobs.push_back(std::move(job));
        // Example: two idle threads and three queued jobs start a third thread; three idle threads
        // and three jobs start none.
        if (shared_->idle < shared_->jobs.size()) {
            // Detached: the thread holds the shared part, so nothing has to wait for it.
            std::thread([shared = shared_] { work(shared); }).detach();
            ++shared_->threads;
            ++shared_->idle;  // counted idle until it takes a job
        }
    }
    shared_->available.notify_one();
}

std::size_t BackgroundPool::threadCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->threads;
}

void BackgroundPool::work(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->available.wait_for(lock, shared->idleTimeout,
                                   [&] { return shared->stopping || !shared->jobs.empty(); });
        if (shared->stopping || shared->jobs.empty()) {
            --shared->idle;
            --shared->threads;
            return;
        }
        auto job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        --shared->idle;
        lock.unlock();
        job();
        // Releases the job's captures before relocking, outside the mutex.
        job = nullptr;
        lock.lock();
        ++shared->idle;
    }
}

}  // namespace lumenvale
