/*
 * Tests the dependency system. In the test context, a key with no value set falls back to its
 * testValue, which reports a runtime issue. withDependencies derives values with overrides, and
 * DependencyScope makes values current for its lifetime, restoring the outer ones when it ends. A
 * registered live value is built lazily and only once, even across two DependencyValues objects.
 * Effects keep the dependencies that were current when they were made: in the run body, in a
 * background call, and in fire-and-forget work.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/Effect.h"
#include "Runtime/RuntimeIssue.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

// A dependency whose single operation is a std::function, so each test can swap in its own greet.
struct GreeterClient {
    std::function<std::string(const std::string&)> greet;
};

// The key that dependency<>, set and get look values up by; Value names the stored type, and
// testValue is what the test context falls back to when nothing is set.
struct GreeterKey {
    using Value = GreeterClient;
    static Value testValue() {
        return {[](const std::string&) {
            // The test below catches this report as a nonfatal gtest failure whose message must
            // contain "GreeterClient.greet".
            reportRuntimeIssue("Unimplemented: GreeterClient.greet");
            return std::string();
        }};
    }
    static const char* name() { return "greeter"; }
};

TEST(Dependencies, TestValueReportsTheOperationAndReturnsItsPlaceholder) {
    auto values = std::make_shared<DependencyValues>(DependencyContext::test);
    DependencyScope scope(values);
    std::string result = "untouched";
    // The assignment sits inside the macro, which requires exactly one nonfatal failure; result
    // then shows the placeholder empty string came back rather than the call being skipped.
    EXPECT_NONFATAL_FAILURE(result = dependency<GreeterKey>().greet("x"), "GreeterClient.greet");
    EXPECT_EQ(result, "");
}

TEST(Dependencies, ScopedOverridesNestAndEndWithTheirScope) {
    auto base = std::make_shared<DependencyValues>(DependencyContext::test);
    // Each withDependencies returns new values built from its argument plus the lambda's changes;
    // inner is built from outer, not from base.
    auto outer = withDependencies(*base, [](DependencyValues& d) {
        d.set<GreeterKey>({[](const std::string& who) {
            return "hello " + who;
        }});
    });
    auto inner = withDependencies(*outer, [](DependencyValues& d) {
        d.set<GreeterKey>({[](const std::string& who) {
            return "bye " + who;
        }});
    });
    DependencyScope outerScope(outer);
    EXPECT_EQ(dependency<GreeterKey>().greet("a"), "hello a");
    {
        // While innerScope lives, dependency<> resolves through inner; when it ends, outer is
        // current again.
        DependencyScope innerScope(inner);
        EXPECT_EQ(dependency<GreeterKey>().greet("a"), "bye a");
    }
    EXPECT_EQ(dependency<GreeterKey>().greet("a"), "hello a");
}

TEST(Dependencies, LiveValueIsBuiltOncePerProcessOnFirstUse) {
    int built = 0;
    // Stores a factory instead of a value; built counts its calls, to show it does not run when a
    // live DependencyValues is constructed.
    DependencyValues::registerLiveValue<GreeterKey>([&built] {
        ++built;
        return GreeterClient{[](const std::string& who) {
            return "live " + who;
        }};
    });
    DependencyValues first(DependencyContext::live);
    DependencyValues second(DependencyContext::live);
    EXPECT_EQ(built, 0);
    // The first get builds the value; the second object's get reuses it, so built stays at 1 after
    // both.
    EXPECT_EQ(first.get<GreeterKey>().greet("a"), "live a");
    EXPECT_EQ(second.get<GreeterKey>().greet("b"), "live b");
    EXPECT_EQ(built, 1);
}

// Greets through whatever greeter its effects see; the reducer may override it for the effects it makes.
struct Greeting {
    struct State {
        std::vector<std::string> heard;
        bool operator==(const State&) const = default;
    };
    struct GreetFromRun {
        bool operator==(const GreetFromRun&) const = default;
    };
    struct GreetFromBackground {
        bool operator==(const GreetFromBackground&) const = default;
    };
    struct GreetAtOnce {
        bool operator==(const GreetAtOnce&) const = default;
    };
    struct Heard {
        std::string text;
        bool operator==(const Heard&) const = default;
    };
    using Action = std::variant<GreetFromRun, GreetFromBackground, GreetAtOnce, Heard>;

    // When true, reduce makes its own override current while it builds the effect, so effects made
    // then must carry "scoped" instead of the store's value.
    bool overrideInReducer = false;
    // Shared so the test can still read what the fire-and-forget wrote after the feature has been
    // copied into the store.
    std::shared_ptr<std::vector<std::string>> atOnce = std::make_shared<std::vector<std::string>>();

    Effect<Action> reduce(State& state, const Action& action) {
        if (const auto* heard = std::get_if<Heard>(&action)) {
            state.heard.push_back(heard->text);
            return Effect<Action>::none();
        }
        // The scope lives only until reduce returns, which is before the effects run; they must
        // already have taken the override along by then.
        std::optional<DependencyScope> scope;
        if (overrideInReducer) {
            scope.emplace(withDependencies(DependencyValues::current(), [](DependencyValues& d) {
                d.set<GreeterKey>({[](const std::string& who) {
                    return "scoped " + who;
                }});
            }));
        }
        if (std::holds_alternative<GreetFromRun>(action)) {
            return Effect<Action>::run([](Send<Action> send) -> Task<> {
                send(Heard{dependency<GreeterKey>().greet("run")});
                co_return;
            });
        }
        if (std::holds_alternative<GreetFromBackground>(action)) {
            return Effect<Action>::run([](Send<Action> send) -> Task<> {
                // The greet call runs on a background worker thread, yet it must still resolve
                // through the dependencies of the effect that made it.
                auto text = co_await background([] { return dependency<GreeterKey>().greet("worker"); });
                send(Heard{std::move(text)});
            });
        }
        // Work done at once sends no action, so its greeting is stored in atOnce and checked
        // directly by the test.
        return Effect<Action>::fireAndForget(
            [atOnce = atOnce] { atOnce->push_back(dependency<GreeterKey>().greet("at once")); });
    }
};

// Lets gtest print actions and state readably in failure messages.
void PrintTo(const Greeting::Heard& h, std::ostream* out) {
    *out << "Heard(" << h.text << ")";
}
void PrintTo(const Greeting::State& s, std::ostream* out) {
    for (const auto& text : s.heard) {
        *out << text << ";";
    }
}

// An effect reads the dependencies current when it was made — the store's, or a reducer's override — in
// its body, on the worker thread of its background calls, and in work it does at once.
TEST(Dependencies, FollowTheEffectThatWasMadeWithThem) {
    struct Case {
        const char* name;
        Greeting::Action action;
        bool overrideInReducer;
        std::string expected;
    };
    const Case cases[] = {
        {"run body, store's value", Greeting::GreetFromRun{}, false, "store run"},
        {"run body, reducer's override", Greeting::GreetFromRun{}, true, "scoped run"},
        {"background call, store's value", Greeting::GreetFromBackground{}, false, "store worker"},
        {"background call, reducer's override", Greeting::GreetFromBackground{}, true, "scoped worker"},
        {"work done at once, reducer's override", Greeting::GreetAtOnce{}, true, "scoped at once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Greeting feature;
        feature.overrideInReducer = c.overrideInReducer;
        auto atOnce = feature.atOnce;
        // The store's override prefixes greetings with "store "; cases with overrideInReducer
        // expect the reducer's "scoped " prefix instead, for example "scoped worker" for the
        // background call.
        testing::TestStore store(Greeting::State{}, feature, [](DependencyValues& d) {
            d.set<GreeterKey>({[](const std::string& who) {
                return "store " + who;
            }});
        });
        store.send(c.action);
        // GreetAtOnce returns no Heard action, so its greeting is read from the shared vector
        // instead of through receive.
        if (std::holds_alternative<Greeting::GreetAtOnce>(c.action)) {
            EXPECT_EQ(*atOnce, std::vector<std::string>{c.expected});
        } else {
            store.receive<Greeting::Heard>(Greeting::Heard{c.expected},
                                           [&](Greeting::State& s) { s.heard = {c.expected}; });
        }
    }
}

}  // namespace
}  // namespace lumenvale
