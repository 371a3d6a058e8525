/*
 * Tests how a parent feature hosts a presented child and an alert through reducePresented,
 * PresentationState and dismissAlertOn. Child actions travel wrapped in Parent::Child. A child's
 * running effects stop when the parent dismisses, clears or replaces that child, and an action for
 * an absent child is reported as a test failure. Ticker is the child, with a one-second timer
 * effect. Parent presents it, ends it from reduceSelf, and shows a one-button alert. TestStore
 * drives each case in virtual time and checks each state change and each received action.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Runtime/AlertState.h"
#include "Runtime/NotificationCenter.h"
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
    struct StartTicking {
        bool operator==(const StartTicking&) const = default;
    };
    struct Tick {
        bool operator==(const Tick&) const = default;
    };
    struct Done {
        bool operator==(const Done&) const = default;
    };  // ticks once more, at once
    struct Verified {
        bool operator==(const Verified&) const = default;
    };  // posts "verified" at once
    using Action = std::variant<StartTicking, Tick, Done, Verified>;

    // Done answers with an immediate send of Tick, Verified posts a notification at once, and
    // StartTicking starts an endless timer loop. Tick falls through to the increment.
    Effect<Action> reduce(State& state, const Action& action) {
        if (std::holds_alternative<Done>(action)) {
            return Effect<Action>::send(Tick{});
        }
        if (std::holds_alternative<Verified>(action)) {
            // The center is read during the reduction and captured by value, so the post goes to
            // the center injected into the store that reduced Verified.
            auto center = dependency<NotificationCenterKey>();
            return Effect<Action>::fireAndForget([center] { center->post("verified"); });
        }
        if (std::holds_alternative<StartTicking>(action)) {
            // The loop has no exit, so only cancellation of the effect stops it; every
            // PresentedChild test relies on that.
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
        // Empty means no child is presented. Assigning a state presents one, and per the
        // replacement test even an equal state counts as a new child.
        PresentationState<Ticker::State> child;
        PresentationState<AlertState<AlertAction>> alert;
        int confirmed = 0;
        bool replaceWhenChildEnds = false;  // else the child is cleared when it reports Done or Verified
        bool operator==(const State&) const = default;
    };
    struct Present {
        std::string name;
        bool operator==(const Present&) const = default;
    };
    struct Clear {
        bool operator==(const Clear&) const = default;
    };
    struct Child {
        PresentationAction<Ticker::Action> action;
        bool operator==(const Child&) const = default;
    };
    struct ShowAlert {
        bool operator==(const ShowAlert&) const = default;
    };
    struct Alert {
        PresentationAction<AlertAction> action;
        bool operator==(const Alert&) const = default;
    };
    using Action = std::variant<Present, Clear, Child, ShowAlert, Alert>;

    Ticker ticker;

    Effect<Action> reduce(State& state, const Action& action) {
        // reducePresented is given the child slot, the child reducer, an extractor that yields the
        // wrapped child action or null, an embedder that wraps child actions back into Child, and
        // reduceSelf for the parent's own handling.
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
        if (auto* child = std::get_if<Child>(&action)) {
            // Any presented child action other than Tick or StartTicking, that is Done or
            // Verified, ends the child. A null presented action leaves the slot to
            // reducePresented, which clears it on a dismiss per the dismissal test.
            if (const auto* childAction = child->action.presentedAction();
                childAction && !std::holds_alternative<Ticker::Tick>(*childAction) &&
                !std::holds_alternative<Ticker::StartTicking>(*childAction)) {
                if (state.replaceWhenChildEnds) {
                    // A fresh child named "next" lets the tests check that the ended child's
                    // waiting send does not reach its successor.
                    state.child = Ticker::State{"next", 0};
                } else {
                    state.child = std::nullopt;
                }
            }
        } else if (auto* present = std::get_if<Present>(&action)) {
            state.child = Ticker::State{present->name, 0};
        } else if (std::holds_alternative<Clear>(action)) {
            state.child = std::nullopt;
        } else if (std::holds_alternative<ShowAlert>(action)) {
            state.alert = AlertState<AlertAction>{
                "confirm", "Sure?", {{"OK", ButtonRole::none, AlertAction::confirm}}, {}};
        } else if (auto* alert = std::get_if<Alert>(&action)) {
            // Only a chosen confirm counts. A dismiss carries no chosen action, so confirmed stays
            // unchanged.
            if (auto* chosen = alert->action.presentedAction(); chosen && *chosen == AlertAction::confirm) {
                ++state.confirmed;
            }
            // Runs for both a button choice and a dismiss, and the alert test expects the alert
            // cleared in both.
            dismissAlertOn(state.alert, &alert->action);
        }
        return Effect<Action>::none();
    }
};

void PrintTo(const Parent::State& s, std::ostream* out) {
    *out << "{child=" << (s.child ? s.child->name + ":" + std::to_string(s.child->ticks) : "none")
         << ", alert=" << (s.alert ? s.alert->title : "none") << ", confirmed=" << s.confirmed << "}";
}

// Wraps a child action as presented inside Parent::Child, the form the extractor above hands to
// the child reducer.
Parent::Action childAction(Ticker::Action a) {
    return Parent::Child{PresentationAction<Ticker::Action>::presented(a)};
}

TEST(PresentedChild, DismissingTheChildStopsItsEffects) {
    testing::TestStore store(Parent::State{}, Parent{});
    store.send(Parent::Present{"a"}, [](Parent::State& s) { s.child = Ticker::State{"a", 0}; });
    store.send(childAction(Ticker::StartTicking{}));
    // One second of virtual time fires the timer once, giving one wrapped Tick that takes ticks
    // from 0 to 1.
    store.advance(1s);
    store.receive<Parent::Child>([](Parent::State& s) { s.child->ticks = 1; });
    store.send(Parent::Child{PresentationAction<Ticker::Action>::dismiss()},
               [](Parent::State& s) { s.child = std::nullopt; });
    // Any Tick arriving now would be an unexpected received action, so this passes only if
    // dismissal cancelled the timer.
    store.advance(5s);  // no tick may arrive now
}

TEST(PresentedChild, ReplacingTheChildStopsTheOldChildsEffects) {
    testing::TestStore store(Parent::State{}, Parent{});
    store.send(Parent::Present{"a"}, [](Parent::State& s) { s.child = Ticker::State{"a", 0}; });
    store.send(childAction(Ticker::StartTicking{}));
    // Presenting "b" replaces "a" while a's timer is running; advancing 3s with nothing received
    // shows a's timer stopped.
    store.send(Parent::Present{"b"}, [](Parent::State& s) { s.child = Ticker::State{"b", 0}; });
    store.advance(3s);
    // Even an equal replacement is a new child.
    store.send(childAction(Ticker::StartTicking{}));
    // The state is already {"b", 0}, so no change is expected, yet the timer started just before
    // must still stop.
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
    // With no child, reducePresented raises a nonfatal failure carrying this message;
    // EXPECT_NONFATAL_FAILURE from gtest-spi requires exactly that failure and keeps it from
    // failing the test.
    EXPECT_NONFATAL_FAILURE(store.send(childAction(Ticker::Tick{})), "no child is presented");
}

// A child's immediate send that is still waiting when the parent ends that child in the same reduction
// belongs to the child that is gone: it reaches neither a new child nor the "no child" report. What the
// child does at once (posting a notification) still happens.
TEST(PresentedChild, WhatAnEndedChildSentAtOnceIsDroppedAndWhatItDidAtOnceStays) {
    struct Case {
        const char* name;
        bool replace;
        Ticker::Action childAction;
        std::vector<std::string> posted;
    };
    // Done leaves a Tick send waiting, while Verified posts during its own reduction; each is
    // tried with the child cleared and with it replaced.
    const Case cases[] = {
        {"cleared, a send waiting", false, Ticker::Done{}, {}},
        {"replaced, a send waiting", true, Ticker::Done{}, {}},
        {"cleared, a notification posted", false, Ticker::Verified{}, {"verified"}},
        {"replaced, a notification posted", true, Ticker::Verified{}, {"verified"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parent::State initial;
        initial.replaceWhenChildEnds = c.replace;
        testing::TestStore store(initial, Parent{});
        std::vector<std::string> posted;
        // The token is held for one loop pass, so each case's observer is removed before the next
        // store is built.
        auto token = store.notifications()->addObserver("verified", [&] { posted.push_back("verified"); });
        store.send(Parent::Present{"a"}, [](Parent::State& s) { s.child = Ticker::State{"a", 0}; });
        // The expected change follows replaceWhenChildEnds, as reduceSelf does for Done and
        // Verified.
        store.send(childAction(c.childAction), [&](Parent::State& s) {
            if (c.replace) {
                s.child = Ticker::State{"next", 0};
            } else {
                s.child = std::nullopt;
            }
        });
        if (std::holds_alternative<Ticker::Done>(c.childAction)) {
            store.receive<Parent::Child>();  // the old child's Tick reaches the store and changes nothing
        }
        // Done posts nothing, so the list stays empty. Verified's post ran inside the reduction
        // that ended the child, so it was heard.
        EXPECT_EQ(posted, c.posted);
    }
}

TEST(PresentedAlert, ChoosingAButtonRunsItsActionAndClearsTheAlert) {
    testing::TestStore store(Parent::State{}, Parent{});
    auto alert = AlertState<Parent::AlertAction>{
        "confirm", "Sure?", {{"OK", ButtonRole::none, Parent::AlertAction::confirm}}, {}};
    // Showing the alert sets the same one-button state built above.
    store.send(Parent::ShowAlert{}, [&](Parent::State& s) { s.alert = alert; });
    // Choosing OK both counts one confirmation and clears the alert in the same reduction.
    store.send(
        Parent::Alert{PresentationAction<Parent::AlertAction>::presented(Parent::AlertAction::confirm)},
        [](Parent::State& s) {
            s.alert = std::nullopt;
            s.confirmed = 1;
        });
    store.send(Parent::ShowAlert{}, [&](Parent::State& s) { s.alert = alert; });
    // A dismiss clears the second alert, and confirmed stays 1.
    store.send(Parent::Alert{PresentationAction<Parent::AlertAction>::dismiss()},
               [](Parent::State& s) { s.alert = std::nullopt; });
}

}  // namespace
}  // namespace lumenvale
