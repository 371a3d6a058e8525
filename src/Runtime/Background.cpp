#include "Runtime/Background.h"

namespace lumenvale {

BackgroundPool& BackgroundPool::shared() {
    static BackgroundPool pool;
    return pool;
}

BackgroundPool::~BackgroundPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    available_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void BackgroundPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (idle_ < jobs_.size()) {
            threads_.emplace_back([this] { work(); });
            ++idle_;  // counted idle until it takes a job
        }
    }
    available_.notify_one();
}

void BackgroundPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        available_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            --idle_;
            return;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        --idle_;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        ++idle_;
    }
}

}  // namespace lumenvale
