#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "Runtime/Background.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// A gate that blocking jobs wait at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;

    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    bool waitForWaiting(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return waiting >= count; });
    }
    void openIt() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(BackgroundPool, WorkersLeftIdleEndAndNewCallsStillRun) {
    BackgroundPool pool(50ms);
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < 3; ++i) {
        pool.submit([gate] { gate->pass(); });
    }
    ASSERT_TRUE(gate->waitForWaiting(3));
    EXPECT_EQ(pool.threadCount(), 3u);
    gate->openIt();
    EXPECT_TRUE(eventually([&] { return pool.threadCount() == 0; }));

    std::promise<void> ran;
    pool.submit([&ran] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

// At exit nobody reads the results of calls still running: the pool must not wait for them, and they
// finish later without touching the pool that is gone (AddressSanitizer checks the latter).
TEST(BackgroundPool, GoingAwayDoesNotWaitForCallsStillRunning) {
    auto pool = std::make_unique<BackgroundPool>();
    auto gate = std::make_shared<Gate>();
    std::promise<void> finished;
    auto finishedFuture = finished.get_future();
    pool->submit([gate, &finished] {
        gate->pass();
        finished.set_value();
    });
    ASSERT_TRUE(gate->waitForWaiting(1));
    // Opens the gate anyway after a while, so that a pool that waits fails instead of hanging.
    std::thread safety([gate] {
        {
            std::unique_lock lock(gate->mutex);
            gate->changed.wait_for(lock, 5s, [&] { return gate->open; });
        }
        gate->openIt();
    });

    pool.reset();
    EXPECT_EQ(finishedFuture.wait_for(0s), std::future_status::timeout)
        << "the pool waited for a running call";

    gate->openIt();
    EXPECT_EQ(finishedFuture.wait_for(10s), std::future_status::ready);
    safety.join();
}

}  // namespace
}  // namespace lumenvale
