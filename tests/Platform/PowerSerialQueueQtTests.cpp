/*
 * Tests SerialQueue, which runs submitted closures one at a time on a thread of its own: immediate
 * posts, delayed postAfter and repeating scheduleRepeating work (both return ScheduledWork
 * handles), sync, stop, and an idle time after which the thread ends. Journal records what ran,
 * from any thread, under a mutex. Tests wait on it with a 5 s cap rather than assume fixed timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Power/SerialQueue.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// Thread-safe record of finished items, in the order they finished; entries() returns a copy taken
// under the lock.
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    // Waits (within reason) until `count` entries are in.
    bool reaches(std::size_t count) const {
        // Polls every 2 ms and returns false after 5 s, so a stuck queue fails the check instead
        // of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (entries().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

TEST(SerialQueue, RunsOneItemAtATimePostedInOrderAndDelayedByDeadline) {
    Journal journal;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    SerialQueue queue("com.lumenvale.test");
    // Each item notes whether another item was already inside when it started: fetch_add returns
    // the earlier count, and anything but 0 sets overlapped, which then stays true. The 1 ms sleep
    // widens the window in which an overlap could show.
    auto item = [&](std::string name) {
        return [&, name] {
            overlapped = overlapped || inside.fetch_add(1) != 0;
            std::this_thread::sleep_for(1ms);
            journal.add(name);
            inside.fetch_sub(1);
        };
    };
    // Everything is queued behind a gate, and both delays are over when it opens.
    std::promise<void> gate;
    // Blocks the queue's thread until the gate opens; it captures a shared_future, which unlike a
    // future can be copied, so the closure stays copyable.
    queue.post([opened = gate.get_future().share()] { opened.wait(); });
    // Posted in reverse deadline order (60 ms before 20 ms); detach() keeps the work pending after
    // its handle is dropped.
    queue.postAfter(60ms, item("late")).detach();
    queue.postAfter(20ms, item("early")).detach();
    queue.post(item("first"));
    queue.post(item("second"));
    std::thread([&] { queue.post(item("from another thread")); }).join();
    // Both delays end during this 100 ms wait, so when the gate opens the expected order shows
    // immediate posts before expired delayed work, and delayed work by deadline rather than by
    // posting order.
    std::this_thread::sleep_for(100ms);
    gate.set_value();
    EXPECT_TRUE(journal.reaches(5));

    EXPECT_FALSE(overlapped);
    EXPECT_EQ(journal.entries(),
              (std::vector<std::string>{"first", "second", "from another thread", "early", "late"}));
}

TEST(SerialQueue, DroppedOrCancelledDelayedWorkNeverRuns) {
    Journal journal;
    SerialQueue queue("com.lumenvale.test");
    {
        // A ScheduledWork destroyed without detach() cancels its work.
        ScheduledWork dropped = queue.postAfter(20ms, [&] { journal.add("dropped"); });
    }
    ScheduledWork cancelled = queue.postAfter(20ms, [&] { journal.add("cancelled"); });
    ScheduledWork kept = queue.postAfter(20ms, [&] { journal.add("kept"); });
    cancelled.cancel();
    EXPECT_TRUE(kept.isPending());
    EXPECT_TRUE(journal.reaches(1));
    // After "kept" runs, the extra wait and the empty sync give anything else due at the same 20
    // ms time the chance to run, so the check below would catch it.
    std::this_thread::sleep_for(20ms);
    queue.sync([] {});
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"kept"});
}

TEST(SerialQueue, RepeatsUntilCancelled) {
    std::atomic<int> runs{0};
    SerialQueue queue("com.lumenvale.test");
    ScheduledWork timer = queue.scheduleRepeating(10ms, [&] { ++runs; });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (runs.load() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    // The sync after cancel lets a run already under way finish before the count is read; 40 ms
    // more, four periods, must add no runs.
    timer.cancel();
    queue.sync([] {});
    const int atCancel = runs.load();
    EXPECT_GE(atCancel, 3);
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(runs.load(), atCancel);
}

TEST(SerialQueue, StopRunsWhatWasPostedAndDropsTheRest) {
    Journal journal;
    SerialQueue queue("com.lumenvale.test");
    queue.post([&] {
        std::this_thread::sleep_for(20ms);
        journal.add("running");
    });
    queue.post([&] { journal.add("waiting"); });
    queue.postAfter(1h, [&] { journal.add("delayed"); }).detach();
    // stop() returns only after the running item and the already posted "waiting" one finish; the
    // hour-long delayed work is dropped. A post after stop never runs, and a second stop must
    // return normally.
    queue.stop();
    queue.post([&] { journal.add("after stop"); });
    queue.stop();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"running", "waiting"}));
}

// A queue that is not used keeps no thread: it starts with the first work and ends when it has had none,
// and nothing scheduled, for the idle time.
TEST(SerialQueue, HasAThreadOnlyWhileItHasWorkOrJustHadSome) {
    // Idle time of 50 ms.
    SerialQueue queue("com.lumenvale.test", 50ms);
    const auto endsWithin = [&](std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (queue.hasThread() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        return !queue.hasThread();
    };
    EXPECT_FALSE(queue.hasThread());

    // sync returns the closure's result; isCurrent is true only on the queue's own thread, and
    // this first work starts that thread.
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
    EXPECT_TRUE(endsWithin(5s));
    EXPECT_FALSE(queue.isCurrent());

    // Delayed work keeps the thread past the idle time; once it has run, the thread goes.
    Journal journal;
    // 150 ms is past the 50 ms idle time, yet the thread must still exist at 100 ms because this
    // work is pending.
    ScheduledWork timer = queue.postAfter(150ms, [&] { journal.add("delayed"); });
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(queue.hasThread());
    EXPECT_TRUE(journal.reaches(1));
    EXPECT_TRUE(endsWithin(5s));

    // Cancelled work does not: the next work drops it, and the thread goes after the idle time.
    ScheduledWork cancelled = queue.postAfter(1h, [&] { journal.add("cancelled"); });
    cancelled.cancel();
    queue.post([&] { journal.add("posted"); });
    EXPECT_TRUE(journal.reaches(2));
    EXPECT_TRUE(endsWithin(5s));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"delayed", "posted"}));
}

}  // namespace
}  // namespace lumenvale
