/*
 * Tests when and where a Store stops, and in what order it reduces actions. The Counter feature
 * writes every reduced action, and the steps of its running effect, into a journal held by a
 * shared pointer, so a case can read after the store is gone how far reduction got. The lifetime
 * tests destroy the store from a state observer or from a notification that an effect posts. They
 * then run the manual executor and check that no later observer, queued send or resumed effect
 * ran. The order test uses TestStore to show that an action's immediate send is reduced before
 * what an observer sends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Runtime/ManualExecutor.h"
#include "Runtime/NotificationCenter.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/RuntimeDependencies.h"
#include "Runtime/Store.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

// Counts, and writes every reduced action into a journal that outlives the store.
struct Counter {
    struct State {
        int count = 0;
        bool operator==(const State&) const = default;
    };
    struct Bump {
        bool operator==(const Bump&) const = default;
    };
    struct BumpAndFollow {  // bumps, then sends Followed at once
        bool operator==(const BumpAndFollow&) const = default;
    };
    struct BumpAndPost {  // bumps, then posts "closing" at once
        bool operator==(const BumpAndPost&) const = default;
    };
    struct BumpLater {  // a running effect sends Bump on its first step
        bool operator==(const BumpLater&) const = default;
    };
    struct Followed {
        bool operator==(const Followed&) const = default;
    };
    struct FromObserver {
        bool operator==(const FromObserver&) const = default;
    };
    using Action = std::variant<Bump, BumpAndFollow, BumpAndPost, BumpLater, Followed, FromObserver>;

    // Shared, so the test can copy the pointer before the store is built and still read it after
    // the store is destroyed.
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();

    Effect<Action> reduce(State& state, const Action& action) {
        // std::visit calls the on overload that matches the alternative the action holds.
        return std::visit([&](const auto& a) { return on(state, a); }, action);
    }

    Effect<Action> on(State& state, const Bump&) {
        journal->push_back("Bump");
        ++state.count;
        return Effect<Action>::none();
    }
    Effect<Action> on(State& state, const BumpAndFollow&) {
        journal->push_back("BumpAndFollow");
        ++state.count;
        return Effect<Action>::send(Followed{});
    }
    Effect<Action> on(State& state, const BumpAndPost&) {
        journal->push_back("BumpAndPost");
        ++state.count;
        auto center = dependency<NotificationCenterKey>();
        // Captures only the center, so the post needs nothing of the feature or the store.
        return Effect<Action>::fireAndForget([center] { center->post("closing"); });
    }
    Effect<Action> on(State&, const BumpLater&) {
        journal->push_back("BumpLater");
        // The coroutine takes its own copy of the pointer instead of reaching the journal through
        // this.
        auto journal = this->journal;
        return Effect<Action>::run([journal](Send<Action> send) -> Task<> {
            // This send is not awaited. In the lifetime test its observer destroys the store, yet
            // the body still logs its next line, and it stops at the awaited send below, so
            // "resumed after the store was gone" never appears.
            send(Bump{});
            journal->push_back("went on to its next suspension");
            co_await send(Bump{});
            journal->push_back("resumed after the store was gone");
        });
    }
    Effect<Action> on(State&, const Followed&) {
        journal->push_back("Followed");
        return Effect<Action>::none();
    }
    Effect<Action> on(State&, const FromObserver&) {
        journal->push_back("FromObserver");
        return Effect<Action>::none();
    }
};

void PrintTo(const Counter::State& s, std::ostream* out) {
    *out << "count=" << s.count;
}

// A view closes itself on a state change by destroying the store it holds, from inside the store's own
// observer or from a notification that an effect posts. The store must stop at once and touch nothing of
// itself afterwards (AddressSanitizer reports it otherwise).
TEST(StoreLifetime, AStoreDestroyedFromInsideItsOwnReductionStopsThere) {
    struct Case {
        const char* name;
        Counter::Action action;
        bool closeFromNotification;
        std::vector<std::string> journal;
    };
    // Each expected journal ends where the store was destroyed; for BumpAndFollow the queued
    // Followed is never reduced.
    const Case cases[] = {
        {"observer, with a later observer registered", Counter::Bump{}, false, {"Bump"}},
        {"observer, with an immediate send queued", Counter::BumpAndFollow{}, false, {"BumpAndFollow"}},
        {"notification posted by the action's effect", Counter::BumpAndPost{}, true, {"BumpAndPost"}},
        {"observer of a running effect's send",
         Counter::BumpLater{},
         false,
         {"BumpLater", "Bump", "went on to its next suspension"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto executor = std::make_shared<ManualExecutor>();
        auto center = NotificationCenter::make();
        auto dependencies =
            withDependencies(DependencyValues(DependencyContext::test),
                             [&](DependencyValues& d) { d.set<NotificationCenterKey>(center); });
        Counter feature;
        auto journal = feature.journal;
        // The center is injected through dependencies, so BumpAndPost's effect posts on the center
        // this test observes.
        auto store = std::make_unique<Store<Counter>>(Counter::State{}, feature, executor, dependencies);

        int laterObserverCalls = 0;
        // This observer closes the store itself except in the notification case, where the
        // "closing" observer does it instead.
        auto close = store->observe([&](const Counter::State&, const Counter::State&) {
            if (!c.closeFromNotification) {
                store.reset();
            }
        });
        auto later =
            store->observe([&](const Counter::State&, const Counter::State&) { ++laterObserverCalls; });
        auto closing = center->addObserver("closing", [&] { store.reset(); });

        store->send(c.action);
        // Runs any work still queued; nothing belonging to the destroyed store may run here.
        executor->runUntilIdle();

        EXPECT_EQ(store, nullptr);
        EXPECT_EQ(*journal, c.journal);
        // Zero in every case, including the notification case, where the post inside the reduction
        // destroys the store before observers hear of the bump.
        EXPECT_EQ(laterObserverCalls, 0);
    }
}

// The usual shape of it: a view owns its store and its observation, and drops both on a change.
TEST(StoreLifetime, AViewThatClosesItselfFromItsObserverIsSafe) {
    struct View {
        std::unique_ptr<Store<Counter>> store;
        ObserverToken observation;
    };
    auto executor = std::make_shared<ManualExecutor>();
    auto dependencies = std::make_shared<DependencyValues>(DependencyContext::test);
    Counter feature;
    auto journal = feature.journal;
    auto view = std::make_unique<View>();
    view->store = std::make_unique<Store<Counter>>(Counter::State{}, feature, executor, dependencies);
    // The observer captures view by reference, so resetting view destroys the store and the token
    // that holds this very observer.
    view->observation = view->store->observe([&view](const Counter::State&, const Counter::State& now) {
        if (now.count == 1) {
            view.reset();
        }
    });
    view->store->send(Counter::BumpAndFollow{});
    executor->runUntilIdle();
    EXPECT_EQ(view, nullptr);
    // BumpAndFollow raised count to 1 and closed the view, so its queued Followed is never
    // reduced.
    EXPECT_EQ(*journal, std::vector<std::string>{"BumpAndFollow"});
}

// An action's own immediate send is reduced before what an observer sends on the change it made.
TEST(StoreOrder, AnActionsImmediateSendComesBeforeAnObserversSend) {
    testing::TestStore store(Counter::State{}, Counter{});
    // store.store() is the Store inside TestStore; whenever count rises, this observer sends
    // FromObserver into it.
    auto token = store.store().observe([&store](const Counter::State& before, const Counter::State& now) {
        if (now.count > before.count) {
            store.store().send(Counter::FromObserver{});
        }
    });
    store.send(Counter::BumpAndFollow{}, [](Counter::State& s) { s.count = 1; });
    store.receive<Counter::Followed>();
    store.receive<Counter::FromObserver>();
    // Followed is reduced before FromObserver, though the bump that triggered the observer came
    // first.
    EXPECT_EQ(*store.store().feature().journal,
              (std::vector<std::string>{"BumpAndFollow", "Followed", "FromObserver"}));
}

}  // namespace
}  // namespace lumenvale
