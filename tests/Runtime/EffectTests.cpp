/*
 * Tests how effects run under TestStore, whose clock advances only when the test calls advance. It
 * covers cancellation by ID before the first step, during a sleep, during a background call, and
 * with cancel-in-flight. It also checks the order of concatenate and merge, and that an awaited
 * send sees the sends it triggers reduced. The remaining tests cover a periodic timer, an
 * exception ending an effect, the lifetime of the body's captures, and nested tasks sharing
 * cancellation. Recorder builds each test's effect from a factory on Start, cancels ID::work on
 * Stop, and logs each Record, so receive sees what was sent and in what order.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "Runtime/Background.h"
#include "Runtime/Effect.h"
#include "Runtime/RuntimeDependencies.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// A feature that records what its effects deliver, so the tests can see order and absence of sends.
struct Recorder {
    struct State {
        std::vector<std::string> log;
        bool operator==(const State&) const = default;
    };
    struct Start {
        std::string name;
        bool operator==(const Start&) const = default;
    };
    struct Stop {
        bool operator==(const Stop&) const = default;
    };
    struct Record {
        std::string entry;
        bool operator==(const Record&) const = default;
    };
    using Action = std::variant<Start, Stop, Record>;

    // The single cancellation ID; Stop cancels whatever effect is registered under it.
    enum class ID { work };

    // Set per test; it receives Start's name and returns the effect under test.
    std::function<Effect<Action>(const std::string&)> makeEffect;

    // Start and Stop change no state; only Record appends to the log, so each receive's state
    // change is an append.
    Effect<Action> reduce(State& state, const Action& action) {
        if (auto* start = std::get_if<Start>(&action)) {
            return makeEffect(start->name);
        }
        if (std::holds_alternative<Stop>(action)) {
            return Effect<Action>::cancel(ID::work);
        }
        state.log.push_back(std::get<Record>(action).entry);
        return Effect<Action>::none();
    }
};

// Used by gtest when printing state and actions in failure messages.
std::ostream& operator<<(std::ostream& out, const Recorder::State& state) {
    out << "[";
    for (const auto& entry : state.log)
        out << entry << ";";
    return out << "]";
}
std::ostream& operator<<(std::ostream& out, const Recorder::Action& action) {
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Recorder::Start>)
                out << "Start(" << a.name << ")";
            else if constexpr (std::is_same_v<T, Recorder::Stop>)
                out << "Stop";
            else
                out << "Record(" << a.entry << ")";
        },
        action);
    return out;
}

using Action = Recorder::Action;
using E = Effect<Action>;

// Wraps a factory into a Recorder so each TestStore gets its own effect shape.
Recorder recorder(std::function<E(const std::string&)> make) {
    return Recorder{std::move(make)};
}

// Returns the state change receive expects for a Record; the entry is captured by value, so the
// lambda outlives the call.
auto appended(std::string entry) {
    return [entry](Recorder::State& s) {
        s.log.push_back(entry);
    };
}

TEST(EffectCancellation, EffectCancelledBeforeItsFirstStepNeverSends) {
    testing::TestStore store(Recorder::State{}, recorder([](const std::string&) {
                                 // Both effects start in the same reduction; the cancel takes
                                 // effect before the run body reaches its first step, so "ran" is
                                 // never sent and no receive follows.
                                 return E::merge(E::run([](Send<Action> send) -> Task<> {
                                                     send(Recorder::Record{"ran"});
                                                     co_return;
                                                 }).cancellable(Recorder::ID::work),
                                                 E::cancel(Recorder::ID::work));
                             }));
    store.send(Recorder::Start{"a"});
}

TEST(EffectCancellation, EffectCancelledWhileSleepingNeverSends) {
    testing::TestStore store(Recorder::State{}, recorder([](const std::string&) {
                                 return E::run([](Send<Action> send) -> Task<> {
                                            auto clock = dependency<ContinuousClockKey>();
                                            // Sent before the first suspension, so it arrives
                                            // before any clock advance.
                                            send(Recorder::Record{"before"});
                                            co_await clock->sleep(1s);
                                            send(Recorder::Record{"after"});
                                        })
                                     .cancellable(Recorder::ID::work);
                             }));
    store.send(Recorder::Start{"a"});
    store.receive<Recorder::Record>(appended("before"));
    // The clock is now halfway through the 1 s sleep; Stop cancels the effect there, and advancing
    // 10 s more must not resume it to send "after".
    store.advance(500ms);
    store.send(Recorder::Stop{});
    store.advance(10s);
}

TEST(EffectCancellation, EffectCancelledWhileItsBackgroundCallRunsNeverResumes) {
    // Holds the background call open, so the cancel lands while the call is still running on its
    // worker.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool entered = false;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    // Atomic because it is written on the worker thread and read on the test thread.
    std::atomic<bool> callFinished{false};
    testing::TestStore store(Recorder::State{}, recorder([gate, &callFinished](const std::string&) {
                                 return E::run([gate, &callFinished](Send<Action> send) -> Task<> {
                                            int value = co_await background([gate, &callFinished] {
                                                std::unique_lock lock(gate->mutex);
                                                gate->entered = true;
                                                gate->cv.notify_all();
                                                gate->cv.wait(lock, [&] { return gate->open; });
                                                callFinished = true;
                                                return 42;
                                            });
                                            send(Recorder::Record{std::to_string(value)});
                                        })
                                     .cancellable(Recorder::ID::work);
                             }));
    // Sent to the underlying store, with runPending starting the effect so its background call
    // begins on a worker.
    store.store().send(Recorder::Start{"a"});
    store.executor().runPending();
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->cv.wait_for(lock, 10s, [&] { return gate->entered; }))
            << "the background call never started";
    }
    // After cancelling, the effect no longer counts as running, even though its worker is still
    // blocked at the gate.
    store.store().send(Recorder::Stop{});  // not through the test store: it would wait for the call
    EXPECT_EQ(store.store().effects().runningCount(), 0u);
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    // The worker may now finish; callFinished then shows the call completed, while the empty log
    // shows its 42 never resumed the cancelled body.
    gate->cv.notify_all();
    store.runUntilIdle();
    EXPECT_TRUE(callFinished);
    EXPECT_TRUE(store.state().log.empty());
    // The two actions sent straight to the store must still be received through the test store, in
    // order.
    store.receive<Recorder::Start>(Recorder::Start{"a"});
    store.receive<Recorder::Stop>();
}

TEST(EffectCancellation, CancelInFlightReplacesTheRunningEffect) {
    testing::TestStore store(Recorder::State{}, recorder([](const std::string& name) {
                                 return E::run([name](Send<Action> send) -> Task<> {
                                            co_await dependency<ContinuousClockKey>()->sleep(1s);
                                            send(Recorder::Record{name});
                                        })
                                     .cancellable(Recorder::ID::work, true);
                             }));
    store.send(Recorder::Start{"first"});
    store.advance(600ms);
    store.send(Recorder::Start{"second"});
    store.advance(600ms);  // the first would have ended here
    store.advance(400ms);
    store.receive<Recorder::Record>(Recorder::Record{"second"}, appended("second"));
}

TEST(EffectCancellation, WithoutCancelInFlightBothRun) {
    testing::TestStore store(Recorder::State{}, recorder([](const std::string& name) {
                                 return E::run([name](Send<Action> send) -> Task<> {
                                            co_await dependency<ContinuousClockKey>()->sleep(1s);
                                            send(Recorder::Record{name});
                                        })
                                     .cancellable(Recorder::ID::work);
                             }));
    // Without cancel-in-flight both sleeps proceed: first ends at 1000 ms, second at 1500 ms, so
    // each is received after its own advance.
    store.send(Recorder::Start{"first"});
    store.advance(500ms);
    store.send(Recorder::Start{"second"});
    store.advance(500ms);
    store.receive<Recorder::Record>(Recorder::Record{"first"}, appended("first"));
    store.advance(500ms);
    store.receive<Recorder::Record>(Recorder::Record{"second"}, appended("second"));
}

TEST(EffectComposition, ConcatenateRunsEachAfterThePreviousEnded) {
    auto delayed = [](std::string name, Duration delay) {
        return E::run([name, delay](Send<Action> send) -> Task<> {
            co_await dependency<ContinuousClockKey>()->sleep(delay);
            send(Recorder::Record{name});
        });
    };
    testing::TestStore store(Recorder::State{}, recorder([&](const std::string&) {
                                 // concatenate starts each part only after the previous one has
                                 // ended: slow ends at 3 s, the synchronous send follows at once,
                                 // and fast starts only then, ending at 4 s.
                                 return E::concatenate(delayed("slow", 3s), E::send(Recorder::Record{"sync"}),
                                                       delayed("fast", 1s));
                             }));
    store.send(Recorder::Start{"a"});
    store.advance(3s);
    store.receive<Recorder::Record>(Recorder::Record{"slow"}, appended("slow"));
    store.receive<Recorder::Record>(Recorder::Record{"sync"}, appended("sync"));
    store.advance(1s);
    store.receive<Recorder::Record>(Recorder::Record{"fast"}, appended("fast"));
}

TEST(EffectComposition, CancellingAConcatenationStopsTheRestFromStarting) {
    testing::TestStore store(Recorder::State{}, recorder([](const std::string&) {
                                 // The cancel arrives during the first part's 1 s sleep; the
                                 // concatenation stops there, so even after 5 s the queued send
                                 // never happens.
                                 return E::concatenate(
                                            E::run([](Send<Action>) -> Task<> {
                                                co_await dependency<ContinuousClockKey>()->sleep(1s);
                                            }),
                                            E::send(Recorder::Record{"never"}))
                                     .cancellable(Recorder::ID::work);
                             }));
    store.send(Recorder::Start{"a"});
    store.send(Recorder::Stop{});
    store.advance(5s);
}

TEST(EffectComposition, MergeStartsAllAndSyncSendsComeFirst) {
    testing::TestStore store(Recorder::State{}, recorder([](const std::string&) {
                                 // The synchronous send is delivered before the run body's send,
                                 // even though the run is listed first; none contributes nothing.
                                 return E::merge(E::run([](Send<Action> send) -> Task<> {
                                                     send(Recorder::Record{"run"});
                                                     co_return;
                                                 }),
                                                 E::send(Recorder::Record{"sync"}), E::none());
                             }));
    store.send(Recorder::Start{"a"});
    store.receive<Recorder::Record>(Recorder::Record{"sync"}, appended("sync"));
    store.receive<Recorder::Record>(Recorder::Record{"run"}, appended("run"));
}

// An action whose reduction sends two more at once; awaiting its send must see all three reduced.
struct Chain {
    struct State {
        std::vector<std::string> log;
        std::vector<std::size_t> seenAfterAwait;
        bool operator==(const State&) const = default;
    };
    struct Go {
        bool operator==(const Go&) const = default;
    };
    struct Step {
        std::string name;
        bool operator==(const Step&) const = default;
    };
    struct Seen {
        std::size_t count;
        bool operator==(const Seen&) const = default;
    };
    using Action = std::variant<Go, Step, Seen>;

    Effect<Action> reduce(State& state, const Action& action) {
        if (std::holds_alternative<Go>(action)) {
            return Effect<Action>::run([](Send<Action> send) -> Task<> {
                // This co_await resumes only after "parent" has been reduced along with the sends
                // its effect makes at once, child1 and child2.
                co_await send(Step{"parent"});
                send(Seen{0});
            });
        }
        if (auto* step = std::get_if<Step>(&action)) {
            state.log.push_back(step->name);
            if (step->name == "parent") {
                return Effect<Action>::merge(Effect<Action>::send(Step{"child1"}),
                                             Effect<Action>::send(Step{"child2"}));
            }
            return Effect<Action>::none();
        }
        // Reached only for Seen: records how many steps were logged when it was reduced.
        state.seenAfterAwait.push_back(state.log.size());
        return Effect<Action>::none();
    }
};

TEST(EffectSend, AwaitedSendReturnsAfterTheImmediateSendsWereReduced) {
    Chain::State initial;
    testing::TestStore store(initial, Chain{});
    store.send(Chain::Go{});
    store.receive<Chain::Step>([](Chain::State& s) { s.log = {"parent"}; });
    store.receive<Chain::Step>([](Chain::State& s) { s.log.push_back("child1"); });
    store.receive<Chain::Step>([](Chain::State& s) { s.log.push_back("child2"); });
    // The awaited send returned after three steps were reduced, so Seen records 3.
    store.receive<Chain::Seen>([](Chain::State& s) { s.seenAfterAwait = {3}; });
}

TEST(EffectTimer, PeriodicTimerFiresExactlyAtEachInterval) {
    std::vector<Duration> ticks;
    // Shared so the body, which is copied into the effect, and the test agree on the start
    // instant. ticks is declared before the store, so it outlives the store and the effects it
    // holds.
    auto clockStart = std::make_shared<Instant>();
    testing::TestStore store(Recorder::State{}, recorder([&ticks, clockStart](const std::string&) {
                                 return E::run([&ticks, clockStart](Send<Action>) -> Task<> {
                                            auto clock = dependency<ContinuousClockKey>();
                                            *clockStart = clock->now();
                                            // Ticks at each full interval after the timer is made;
                                            // next() waits for the following tick.
                                            auto timer = clock->timer(1s);
                                            for (;;) {
                                                co_await timer.next();
                                                ticks.push_back(clock->now() - *clockStart);
                                            }
                                        })
                                     .cancellable(Recorder::ID::work);
                             }));
    store.send(Recorder::Start{"a"});
    // At 999 ms no tick has fired; 1 ms more reaches exactly 1 s, the first tick.
    store.advance(999ms);
    EXPECT_TRUE(ticks.empty());
    store.advance(1ms);
    ASSERT_EQ(ticks.size(), 1u);
    // This moves the clock to 3500 ms, adding ticks at 2 s and 3 s, each measured from clockStart.
    store.advance(2500ms);
    EXPECT_EQ(ticks, (std::vector<Duration>{1s, 2s, 3s}));
    // After the cancel, 5 s more adds no ticks.
    store.send(Recorder::Stop{});
    store.advance(5s);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST(EffectErrors, AnExceptionEndingAnEffectIsReported) {
    // The store is made and destroyed inside the macro, which requires exactly one nonfatal
    // failure whose message contains "disk gone".
    EXPECT_NONFATAL_FAILURE(
        {
            testing::TestStore store(Recorder::State{}, recorder([](const std::string&) {
                                         return E::run([](Send<Action>) -> Task<> {
                                             throw std::runtime_error("disk gone");
                                             // Unreachable, but the co_return makes the lambda a
                                             // coroutine returning Task.
                                             co_return;
                                         });
                                     }));
            store.send(Recorder::Start{"a"});
        },
        "disk gone");
}

TEST(EffectLifetime, TheBodysCapturesOutliveEverySuspension) {
    // Under AddressSanitizer this fails if the runtime drops the body while its coroutine still runs.
    testing::TestStore store(
        Recorder::State{}, recorder([](const std::string& name) {
            // The captures must stay valid across the sleep. padding adds 200 characters, and its
            // size gives the "200" in the expected entry "a-captured200".
            auto text = std::make_shared<std::string>(name + "-captured");
            return E::run([text, padding = std::string(200, 'x')](Send<Action> send) -> Task<> {
                co_await dependency<ContinuousClockKey>()->sleep(1s);
                send(Recorder::Record{*text + std::to_string(padding.size())});
            });
        }));
    store.send(Recorder::Start{"a"});
    store.advance(1s);
    store.receive<Recorder::Record>(appended("a-captured200"));
}

// Suspends on the store's clock, so a cancellation of the calling effect can reach it during the
// sleep.
Task<int> doubledAfter(Duration delay, int value) {
    co_await dependency<ContinuousClockKey>()->sleep(delay);
    co_return value * 2;
}

TEST(EffectTasks, NestedTasksReturnValuesAndShareCancellation) {
    testing::TestStore store(Recorder::State{}, recorder([](const std::string&) {
                                 return E::run([](Send<Action> send) -> Task<> {
                                            // Trace: the first nested task returns 4 at 1 s. The
                                            // second would return 8 at 2 s, but Stop at 1 s
                                            // cancels it inside its sleep, so "8" is never sent.
                                            int first = co_await doubledAfter(1s, 2);
                                            send(Recorder::Record{std::to_string(first)});
                                            int second = co_await doubledAfter(1s, first);
                                            send(Recorder::Record{std::to_string(second)});
                                        })
                                     .cancellable(Recorder::ID::work);
                             }));
    store.send(Recorder::Start{"a"});
    store.advance(1s);
    store.receive<Recorder::Record>(appended("4"));
    store.send(Recorder::Stop{});
    store.advance(5s);
}

}  // namespace
}  // namespace lumenvale
