/*
 * Tests a notification center keyed by name. Observers registered with tokens are called in
 * registration order on each post of their name. An observer stops when its token is cancelled or
 * destroyed, even partway through a post. The Listener feature turns posts into actions inside an
 * effect through the injected center, and its registration ends when that effect is cancelled.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Runtime/NotificationCenter.h"
#include "Runtime/RuntimeDependencies.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

TEST(NotificationCenter, ObserversRunInOrderUntilTheirTokenGoes) {
    auto center = NotificationCenter::make();
    std::vector<std::string> calls;
    auto first = center->addObserver("n", [&] { calls.push_back("first"); });
    {
        // The second token lives only in this block, so leaving the block unregisters it before
        // the post at the next outer step.
        auto second = center->addObserver("n", [&] { calls.push_back("second"); });
        center->post("n");
        // Nobody observes "other", so this post adds nothing to calls.
        center->post("other");
    }
    center->post("n");
    first.cancel();
    center->post("n");
    // Trace: the first post gives "first" and "second", "other" gives nothing, the post after the
    // block gives "first" alone, and the post after cancel gives nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first"}));
    EXPECT_EQ(center->observerCount("n"), 0u);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
    auto center = NotificationCenter::make();
    std::vector<std::string> calls;
    // Declared before first's lambda so that lambda can cancel it by reference once it is assigned
    // below.
    ObserverToken second;
    auto first = center->addObserver("n", [&] {
        calls.push_back("first");
        second.cancel();
    });
    second = center->addObserver("n", [&] { calls.push_back("second"); });
    center->post("n");
    // Second was registered when the post began, yet it is skipped because first cancelled it
    // before its turn came.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

// Listens for a notification inside an effect, as the app's listeners do.
struct Listener {
    struct State {
        int heard = 0;
        bool operator==(const State&) const = default;
    };
    struct Listen { bool operator==(const Listen&) const = default; };
    struct Heard { bool operator==(const Heard&) const = default; };
    struct Stop { bool operator==(const Stop&) const = default; };
    using Action = std::variant<Listen, Heard, Stop>;
    enum class ID { listening };

    // Listen starts a cancellable stream effect, Stop cancels it by ID, and any other action
    // (Heard) falls through to count one post.
    Effect<Action> reduce(State& state, const Action& action) {
        if (std::holds_alternative<Listen>(action)) {
            return Effect<Action>::run([](Send<Action> send) -> Task<> {
                       // Opening the stream registers an observer for "ping", which the test
                       // checks as an observer count of 1 right after Listen.
                       auto posts = dependency<NotificationCenterKey>()->notifications("ping");
                       while (co_await posts.next()) {
                           send(Heard{});
                       }
                   })
                .cancellable(ID::listening);
        }
        if (std::holds_alternative<Stop>(action)) {
            return Effect<Action>::cancel(ID::listening);
        }
        ++state.heard;
        return Effect<Action>::none();
    }
};

void PrintTo(const Listener::State& s, std::ostream* out) { *out << "heard=" << s.heard; }

TEST(NotificationStream, DeliversEachPostAndUnregistersWhenCancelled) {
    testing::TestStore store(Listener::State{}, Listener{});
    store.send(Listener::Listen{});
    auto center = store.notifications();
    EXPECT_EQ(center->observerCount("ping"), 1u);
    center->post("ping");
    center->post("ping");
    // Each post becomes one Heard, reduced in order, so heard goes from 0 to 1 and then to 2.
    store.receive<Listener::Heard>([](Listener::State& s) { s.heard = 1; });
    store.receive<Listener::Heard>([](Listener::State& s) { s.heard = 2; });
    store.send(Listener::Stop{});
    // Cancelling the effect ends the stream's registration, so the final post reaches no observer
    // and produces no Heard for the store to expect.
    EXPECT_EQ(center->observerCount("ping"), 0u);
    center->post("ping");
}

}  // namespace
}  // namespace lumenvale
