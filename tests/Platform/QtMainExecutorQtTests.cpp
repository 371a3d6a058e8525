/*
 * Tests QtMainExecutor, which runs work on the thread of the Qt event loop: posted work, delayed
 * work and delays too long for one timer. spinUntil pumps events on the test thread, so work is
 * expected to run on that same thread.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <thread>
#include <vector>

#include "Platform/QtMainExecutor.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// Each pass processes events for at most 10 ms; on timeout it returns with done() still false, and
// callers check the result afterwards.
void spinUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(QtMainExecutor, RunsPostedWorkInOrderOnTheMainThread) {
    QtMainExecutor executor;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        executor.post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    // Joined before spinning, so its post comes after all 50 others and must run last, as 50.
    std::thread other([&] {
        executor.post([&] {
            order.push_back(50);
            threads.push_back(std::this_thread::get_id());
        });
    });
    other.join();
    spinUntil([&] { return order.size() == 51; });
    ASSERT_EQ(order.size(), 51u);
    for (int i = 0; i <= 50; ++i) {
        EXPECT_EQ(order[i], i);
    }
    for (auto id : threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(QtMainExecutor, RunsDelayedWorkAfterItsDelayAndInDeadlineOrder) {
    QtMainExecutor executor;
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<std::pair<char, qint64>> ran;
    // Posted out of deadline order; the immediate post runs first, then each delayed item no
    // sooner than its delay.
    executor.postAfter(120ms, [&] { ran.emplace_back('b', elapsed.elapsed()); });
    executor.postAfter(40ms, [&] { ran.emplace_back('a', elapsed.elapsed()); });
    executor.post([&] { ran.emplace_back('n', elapsed.elapsed()); });
    spinUntil([&] { return ran.size() == 3; });
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0].first, 'n');
    EXPECT_EQ(ran[1].first, 'a');
    EXPECT_GE(ran[1].second, 40);
    EXPECT_EQ(ran[2].first, 'b');
    EXPECT_GE(ran[2].second, 120);
}

TEST(QtMainExecutor, WaitsOutADelayLongerThanOneTimerInTurns) {
    // The 25 ms argument limits one timer turn, so the 160 ms delay takes several turns and still
    // must not run before 160 ms.
    QtMainExecutor executor(25ms);
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 ranAt = -1;
    executor.postAfter(160ms, [&] { ranAt = elapsed.elapsed(); });
    spinUntil([&] { return ranAt >= 0; });
    EXPECT_GE(ranAt, 160);
}

TEST(QtMainExecutor, ADelayBeyondTheRangeOfATimerDoesNotRunEarly) {
    QtMainExecutor executor;
    bool longRan = false;
    bool shortRan = false;
    // 2^32 ms + 50 ms: an interval narrowed to int would be 50 ms. A delay that cannot be added to now
    // (forever) must not run either.
    executor.postAfter(std::chrono::milliseconds((1LL << 32) + 50), [&] { longRan = true; });
    executor.postAfter(Duration::max(), [&] { longRan = true; });
    executor.postAfter(300ms, [&] { shortRan = true; });
    spinUntil([&] { return shortRan; });
    EXPECT_TRUE(shortRan);
    EXPECT_FALSE(longRan);
}

}  // namespace
}  // namespace lumenvale
