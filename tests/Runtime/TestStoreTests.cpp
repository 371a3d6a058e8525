/*
 * Checks that the test store reports a feature test's own mistakes as nonfatal gtest failures,
 * using a small Counter reducer whose actions cover an immediate state change, an effect that
 * sends at once, and an effect that waits one second on the clock before sending. Each failure
 * test wraps a whole store lifetime in EXPECT_NONFATAL_FAILURE, which needs exactly one nonfatal
 * failure whose message contains the given fragment. Checks made when the store is destroyed at
 * the closing brace count too. The passing tests show the order the store demands: send with the
 * expected mutation, advance the clock for delayed effects, then receive each sent action.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "Runtime/ObserverToken.h"
#include "Runtime/RuntimeDependencies.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// The test store must itself catch the mistakes a feature test can make.
struct Counter {
    struct State {
        int count = 0;
        bool operator==(const State&) const = default;
    };
    struct Increment {
        bool operator==(const Increment&) const = default;
    };
    struct IncrementLater {
        bool operator==(const IncrementLater&) const = default;
    };
    struct Echo {
        bool operator==(const Echo&) const = default;
    };
    using Action = std::variant<Increment, IncrementLater, Echo>;

    // Increment raises count with no effect. Echo leaves the state alone but sends an Increment
    // back, so a test of Echo must also receive that Increment.
    Effect<Action> reduce(State& state, const Action& action) {
        if (std::holds_alternative<Increment>(action)) {
            ++state.count;
            return Effect<Action>::none();
        }
        if (std::holds_alternative<Echo>(action)) {
            return Effect<Action>::send(Increment{});
        }
        // Only IncrementLater gets here. Its Increment arrives only once the test advances the
        // clock by one second, and until then the effect counts as running.
        return Effect<Action>::run([](Send<Action> send) -> Task<> {
            co_await dependency<ContinuousClockKey>()->sleep(1s);
            send(Increment{});
        });
    }
};

// Lets gtest print a state as "count=N" in mismatch messages.
void PrintTo(const Counter::State& s, std::ostream* out) {
    *out << "count=" << s.count;
}

// Increment takes count from 0 to 1, but the expectation says 2.
TEST(TestStoreChecks, FailsOnAWrongMutation) {
    EXPECT_NONFATAL_FAILURE(
        {
            testing::TestStore store(Counter::State{}, Counter{});
            store.send(Counter::Increment{}, [](Counter::State& s) { s.count = 2; });
        },
        "does not match expectation");
}

// With no expectation closure the state is expected to stay at count 0, but Increment made it 1.
TEST(TestStoreChecks, FailsOnAnUnassertedMutation) {
    EXPECT_NONFATAL_FAILURE(
        {
            testing::TestStore store(Counter::State{}, Counter{});
            store.send(Counter::Increment{});
        },
        "does not match expectation");
}

// The Increment sent by Echo is never received, so the check at the store's end reports it.
TEST(TestStoreChecks, FailsOnAReceivedActionLeftUnasserted) {
    EXPECT_NONFATAL_FAILURE(
        {
            testing::TestStore store(Counter::State{}, Counter{});
            store.send(Counter::Echo{});
        },
        "unexpected action(s) by the end of the test");
}

// The second send comes while Echo's Increment still waits to be received. Skipping afterwards
// does not hide the complaint already raised.
TEST(TestStoreChecks, FailsWhenSendingBeforeHandlingReceivedActions) {
    EXPECT_NONFATAL_FAILURE(
        {
            testing::TestStore store(Counter::State{}, Counter{});
            store.send(Counter::Echo{});
            store.send(Counter::Increment{}, [](Counter::State& s) { s.count = 2; });
            store.skipReceivedActions();
        },
        "Must handle 1 received action");
}

// The clock is never advanced, so the one-second sleep is still pending when the store is
// destroyed.
TEST(TestStoreChecks, FailsOnAnEffectStillRunningAtTheEnd) {
    EXPECT_NONFATAL_FAILURE(
        {
            testing::TestStore store(Counter::State{}, Counter{});
            store.send(Counter::IncrementLater{});
        },
        "1 effect(s) still running");
}

// Without an advance nothing has arrived yet. The skip then drops the sleeping effect, so the
// missing action is the single failure.
TEST(TestStoreChecks, FailsWhenAnExpectedActionNeverArrives) {
    EXPECT_NONFATAL_FAILURE(
        {
            testing::TestStore store(Counter::State{}, Counter{});
            store.send(Counter::IncrementLater{});
            store.receive<Counter::Increment>([](Counter::State& s) { s.count = 1; });
            store.skipInFlightEffects();
        },
        "received none");
}

TEST(TestStoreChecks, SkippingInFlightEffectsLeavesLaterEffectsRunning) {
    EXPECT_NONFATAL_FAILURE(
        {
            testing::TestStore store(Counter::State{}, Counter{});
            store.send(Counter::IncrementLater{});
            store.skipInFlightEffects();
            store.send(Counter::Echo{});  // its Increment must still be asserted
        },
        "unexpected action(s) by the end of the test");

    // Second half: a skipped effect must stay silent even after its sleep would have ended.
    testing::TestStore store(Counter::State{}, Counter{});
    store.send(Counter::IncrementLater{});
    store.skipInFlightEffects();
    store.advance(1s);  // the skipped effect never sends
    store.send(Counter::IncrementLater{});
    store.advance(1s);
    // Count goes from 0 to 1 here, so only the second IncrementLater delivered an Increment.
    store.receive<Counter::Increment>([](Counter::State& s) { s.count = 1; });
}

// Actions that do not come through the test store's own send — from a view's observer, or sent to the
// store directly — are received like an effect's, and must be asserted.
TEST(TestStoreChecks, FailsOnActionsSentAroundTheTestStoreLeftUnasserted) {
    struct Case {
        const char* name;
        std::function<void(testing::TestStore<Counter>&, ObserverToken&)> act;
    };
    const Case cases[] = {
        {"an observer's send",
         [](testing::TestStore<Counter>& store, ObserverToken& token) {
             // When count reaches 1, the observer sends Increment to the underlying store,
             // bypassing the test store's send. The token is passed in so the observation outlives
             // the act lambda.
             token = store.store().observe([&store](const Counter::State&, const Counter::State& now) {
                 if (now.count == 1) {
                     store.store().send(Counter::Increment{});
                 }
             });
             store.send(Counter::Increment{}, [](Counter::State& s) { s.count = 1; });
         }},
        {"a send straight through the store",
         [](testing::TestStore<Counter>& store, ObserverToken&) {
             store.store().send(Counter::Increment{});
         }},
    };
    // SCOPED_TRACE attaches the case name to any failure raised inside the loop body.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NONFATAL_FAILURE(
            {
                ObserverToken token;
                testing::TestStore store(Counter::State{}, Counter{});
                c.act(store, token);
            },
            "unexpected action(s) by the end of the test");
    }
}

TEST(TestStoreChecks, ReceivesWhatAnObserverSent) {
    testing::TestStore store(Counter::State{}, Counter{});
    // The observer's Echo is received first. The Increment that Echo sends follows and takes count
    // from 1 to 2.
    auto token = store.store().observe([&store](const Counter::State&, const Counter::State& now) {
        if (now.count == 1) {
            store.store().send(Counter::Echo{});
        }
    });
    store.send(Counter::Increment{}, [](Counter::State& s) { s.count = 1; });
    store.receive<Counter::Echo>();
    store.receive<Counter::Increment>([](Counter::State& s) { s.count = 2; });
}

// A full run with nothing left over. advance(1s) lets the sleeping effect send, taking count from
// 0 to 1. Echo then takes it from 1 to 2, with the received action matched by value as well as by
// type.
TEST(TestStoreChecks, PassesAnExhaustiveRun) {
    testing::TestStore store(Counter::State{}, Counter{});
    store.send(Counter::IncrementLater{});
    store.advance(1s);
    store.receive<Counter::Increment>([](Counter::State& s) { s.count = 1; });
    store.send(Counter::Echo{});
    store.receive<Counter::Increment>(Counter::Increment{}, [](Counter::State& s) { s.count = 2; });
}

}  // namespace
}  // namespace lumenvale
