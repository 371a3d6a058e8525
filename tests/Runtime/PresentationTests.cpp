#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>
#include <variant>

#include "Runtime/AlertState.h"
#include "Runtime/Presentation.h"
#include "Runtime/RuntimeDependencies.h"
#include "support/TestStore.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// A child that ticks once a second until it is dismissed.
struct Ticker {
    struct State {
        std::string name;
        int ticks = 0;
        bool operator==(const State&) const = default;
    };
    struct StartTicking { bool operator==(const StartTicking&) const = default; };
    struct Tick { bool operator==(const Tick&) const = default; };
    using Action = std::variant<StartTicking, Tick>;

    Effect<Action> reduce(State& state, const Action& action) {
        if (std::holds_alternative<StartTicking>(action)) {
            return Effect<Action>::run([](Send<Action> send) -> Task<> {
                auto timer = dependency<ContinuousClockKey>()->timer(1s);
                for (;;) {
                    co_await timer.next();
                    send(Tick{});
                }
            });
        }
        ++state.ticks;
        return Effect<Action>::none();
    }
};

struct Parent {
    enum class AlertAction { confirm };
    struct State {
        PresentationState<Ticker::State> child;
        PresentationState<AlertState<AlertAction>> alert;
        int confirmed = 0;
        bool operator==(const State&) const = default;
    };
    struct Present { std::string name; bool operator==(const Present&) const = default; };
    struct Clear { bool operator==(const Clear&) const = default; };
    struct Child { PresentationAction<Ticker::Action> action; bool operator==(const Child&) const = default; };
    struct ShowAlert { bool operator==(const ShowAlert&) const = default; };
    struct Alert { PresentationAction<AlertAction> action; bool operator==(const Alert&) const = default; };
    using Action = std::variant<Present, Clear, Child, ShowAlert, Alert>;

    Ticker ticker;

    Effect<Action> reduce(State& state, const Action& action) {
        return reducePresented(
            state, action, state.child, ticker,
            [](const Action& a) -> const PresentationAction<Ticker::Action>* {
                auto* child = std::get_if<Child>(&a);
                return child ? &child->action : nullptr;
            },
            [](PresentationAction<Ticker::Action> a) -> Action { return Child{std::move(a)}; },
            [this](State& s, const Action& a) { return reduceSelf(s, a); });
    }

    Effect<Action> reduceSelf(State& state, const Action& action) {
        if (auto* present = std::get_if<Present>(&action)) {
            state.child = Ticker::State{present->name, 0};
        } else if (std::holds_alternative<Clear>(action)) {
            state.child = std::nullopt;
        } else if (std::holds_alternative<ShowAlert>(action)) {
            state.alert = AlertState<AlertAction>{"confirm", "Sure?", {{"OK", ButtonRole::none, AlertAction::confirm}}, {}};
        } else if (auto* alert = std::get_if<Alert>(&action)) {
            if (auto* chosen = alert->action.presentedAction(); chosen && *chosen == AlertAction::confirm) {
                ++state.confirmed;
            }
            dismissAlertOn(state.alert, &alert->action);
        }
        return Effect<Action>::none();
    }
};

void PrintTo(const Parent::State& s, std::ostream* out) {
    *out << "{child=" << (s.child ? s.child->name + ":" + std::to_string(s.child->ticks) : "none")
         << ", alert=" << (s.alert ? s.alert->title : "none") << ", confirmed=" << s.confirmed << "}";
}

Parent::Action childAction(Ticker::Action a) { return Parent::Child{PresentationAction<Ticker::Action>::presented(a)}; }

TEST(PresentedChild, DismissingTheChildStopsItsEffects) {
    testing::TestStore store(Parent::State{}, Parent{});
    store.send(Parent::Present{"a"}, [](Parent::State& s) { s.child = Ticker::State{"a", 0}; });
    store.send(childAction(Ticker::StartTicking{}));
    store.advance(1s);
    store.receive<Parent::Child>([](Parent::State& s) { s.child->ticks = 1; });
    store.send(Parent::Child{PresentationAction<Ticker::Action>::dismiss()},
               [](Parent::State& s) { s.child = std::nullopt; });
    store.advance(5s);  // no tick may arrive now
}

TEST(PresentedChild, ReplacingTheChildStopsTheOldChildsEffects) {
    testing::TestStore store(Parent::State{}, Parent{});
    store.send(Parent::Present{"a"}, [](Parent::State& s) { s.child = Ticker::State{"a", 0}; });
    store.send(childAction(Ticker::StartTicking{}));
    store.send(Parent::Present{"b"}, [](Parent::State& s) { s.child = Ticker::State{"b", 0}; });
    store.advance(3s);
    // Even an equal replacement is a new child.
    store.send(childAction(Ticker::StartTicking{}));
    store.send(Parent::Present{"b"});
    store.advance(3s);
}

TEST(PresentedChild, ClearingTheChildFromTheParentStopsItsEffects) {
    testing::TestStore store(Parent::State{}, Parent{});
    store.send(Parent::Present{"a"}, [](Parent::State& s) { s.child = Ticker::State{"a", 0}; });
    store.send(childAction(Ticker::StartTicking{}));
    store.send(Parent::Clear{}, [](Parent::State& s) { s.child = std::nullopt; });
    store.advance(3s);
}

TEST(PresentedChild, AnActionForAnAbsentChildIsReportedAndDropped) {
    testing::TestStore store(Parent::State{}, Parent{});
    EXPECT_NONFATAL_FAILURE(store.send(childAction(Ticker::Tick{})), "no child is presented");
}

TEST(PresentedAlert, ChoosingAButtonRunsItsActionAndClearsTheAlert) {
    testing::TestStore store(Parent::State{}, Parent{});
    auto alert = AlertState<Parent::AlertAction>{"confirm", "Sure?", {{"OK", ButtonRole::none, Parent::AlertAction::confirm}}, {}};
    store.send(Parent::ShowAlert{}, [&](Parent::State& s) { s.alert = alert; });
    store.send(Parent::Alert{PresentationAction<Parent::AlertAction>::presented(Parent::AlertAction::confirm)},
               [](Parent::State& s) {
                   s.alert = std::nullopt;
                   s.confirmed = 1;
               });
    store.send(Parent::ShowAlert{}, [&](Parent::State& s) { s.alert = alert; });
    store.send(Parent::Alert{PresentationAction<Parent::AlertAction>::dismiss()},
               [](Parent::State& s) { s.alert = std::nullopt; });
}

}  // namespace
}  // namespace lumenvale
