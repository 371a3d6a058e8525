#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include "Runtime/SourceLocation.h"

#include "Runtime/DependencyValues.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/RuntimeDependencies.h"
#include "Runtime/Store.h"
#include "Runtime/TestClock.h"

namespace lumenvale::testing {

// Prints a state or action for failure messages: through gtest's printers, which use a PrintTo or
// operator<< when the type has one.
template <class T>
std::string describe(const T& value) {
    return ::testing::PrintToString(value);
}

// An exhaustive test store: every state change must be asserted, every action that reaches the store other
// than through `send` (an effect's, an observer's) must be received, and no effect may still run when the
// test ends. Time is virtual: only `advance` moves it.
template <Feature F>
class TestStore {
public:
    using State = typename F::State;
    using Action = typename F::Action;
    using Mutation = std::function<void(State&)>;

    TestStore(State initial, F feature = {}, const std::function<void(DependencyValues&)>& prepare = {},
              SourceLocation where = SourceLocation::current())
        : where_(where),
          executor_(std::make_shared<ManualExecutor>()),
          clock_(std::make_shared<TestClock>(executor_)),
          expected_(initial) {
        auto dependencies =
            withDependencies(DependencyValues(DependencyContext::test), [&](DependencyValues& d) {
                d.set<ContinuousClockKey>(clock_);
                d.set<NotificationCenterKey>(notifications_);
                if (prepare) {
                    prepare(d);
                }
            });
        store_ = std::make_unique<Store<F>>(std::move(initial), std::move(feature), executor_, dependencies);
        // The first reduction of `send` is the test's own action; everything else — an effect's send, an
        // observer's, a send straight to the store — is received and must be asserted.
        store_->setReductionHook([this](const Action& action, const State& state) {
            if (sending_ && !sentResult_) {
                sentResult_.emplace(state);
            } else {
                received_.emplace_back(action, state);
            }
        });
    }

    ~TestStore() { finish(where_); }

    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    const State& state() const { return store_->state(); }
    ManualExecutor& executor() { return *executor_; }
    const std::shared_ptr<TestClock>& clock() const { return clock_; }
    const std::shared_ptr<NotificationCenter>& notifications() const { return notifications_; }
    const std::shared_ptr<const DependencyValues>& dependencies() const { return store_->dependencies(); }
    Store<F>& store() { return *store_; }

    // Sends `action`, checks that it changed the state exactly as `expected` describes, then lets the
    // effects it started run until they wait for time or for something outside.
    void send(Action action, Mutation expected = {}, SourceLocation where = SourceLocation::current()) {
        if (!received_.empty()) {
            fail(where, "Must handle " + std::to_string(received_.size()) +
                            " received action(s) before sending an action. First unhandled: " +
                            describe(received_.front().first));
        }
        sentResult_.reset();
        sending_ = true;
        store_->send(std::move(action));
        sending_ = false;
        const State actual = sentResult_ ? *sentResult_ : store_->state();
        sentResult_.reset();
        check(expected, actual, where, "sending an action");
        executor_->runUntilIdle();
    }

    // Receives the next action sent by an effect; it must be of case `Case`, and it must change the state
    // as `expected` describes. `matches` may check its payload.
    template <class Case>
    void receive(Mutation expected = {}, SourceLocation where = SourceLocation::current()) {
        receiveMatching<Case>([](const Case&) { return true; }, std::move(expected), where);
    }

    template <class Case>
    void receive(const Case& payload, Mutation expected = {},
                 SourceLocation where = SourceLocation::current()) {
        receiveMatching<Case>([&payload](const Case& c) { return c == payload; }, std::move(expected), where,
                              &payload);
    }

    template <class Case>
    void receiveMatching(const std::function<bool(const Case&)>& matches, Mutation expected = {},
                         SourceLocation where = SourceLocation::current(), const Case* wanted = nullptr) {
        if (received_.empty()) {
            executor_->runUntilIdle();
        }
        if (received_.empty()) {
            fail(where, std::string("Expected to receive an action of case ") + typeid(Case).name() +
                            ", but received none.");
            return;
        }
        auto [action, state] = std::move(received_.front());
        received_.pop_front();
        const Case* got = std::get_if<Case>(&action);
        if (!got) {
            fail(where, std::string("Received an unexpected action: ") + describe(action) +
                            ", expected case " + typeid(Case).name());
        } else if (!matches(*got)) {
            fail(where, "Received action with an unexpected payload: " + describe(action) +
                            (wanted ? ", expected " + describe(*wanted) : std::string()));
        }
        check(expected, state, where, "receiving an action");
    }

    // Moves virtual time forward; effects waiting on the clock run as their time comes.
    void advance(Duration by) { clock_->advance(by); }

    // Lets queued work and background calls finish without moving time.
    void runUntilIdle() { executor_->runUntilIdle(); }

    // Forgets received actions the test chooses not to assert (state checks continue from the store).
    void skipReceivedActions() {
        executor_->runUntilIdle();
        received_.clear();
        expected_ = store_->state();
    }

    // Cancels the effects running now, so that the end of the test does not report them. Effects started
    // afterwards run (and must be asserted) as usual.
    void skipInFlightEffects() { store_->effects().cancelAll(); }

    // The end-of-test checks; runs once, from the destructor unless called earlier.
    void finish(SourceLocation where = SourceLocation::current()) {
        if (finished_) {
            return;
        }
        finished_ = true;
        executor_->runUntilIdle();
        if (!received_.empty()) {
            std::ostringstream list;
            for (const auto& [action, state] : received_) {
                list << "\n  " << describe(action);
            }
            fail(where, "The store received " + std::to_string(received_.size()) +
                            " unexpected action(s) by the end of the test:" + list.str());
        } else if (!(store_->state() == expected_)) {
            fail(where, "The state changed after the last assertion.\n  Asserted: " + describe(expected_) +
                            "\n  Actual:   " + describe(store_->state()));
        }
        if (const auto running = store_->effects().runningCount(); running > 0) {
            fail(where, std::to_string(running) +
                            " effect(s) still running at the end of the test. Cancel them, let them finish, "
                            "or call skipInFlightEffects().");
        }
        store_->effects().cancelAll();
    }

private:
    void check(const Mutation& mutation, const State& actual, const SourceLocation& where, const char* when) {
        State expected = expected_;
        if (mutation) {
            mutation(expected);
        }
        if (!(expected == actual)) {
            fail(where, std::string("A state change does not match expectation after ") + when +
                            ".\n  Expected: " + describe(expected) + "\n  Actual:   " + describe(actual));
        }
        expected_ = actual;
    }

    static void fail(const SourceLocation& where, const std::string& message) {
        ADD_FAILURE_AT(where.file, where.line) << message;
    }

    SourceLocation where_;
    std::shared_ptr<ManualExecutor> executor_;
    std::shared_ptr<TestClock> clock_;
    std::shared_ptr<NotificationCenter> notifications_ = NotificationCenter::make();
    std::unique_ptr<Store<F>> store_;
    State expected_;
    std::optional<State> sentResult_;
    bool sending_ = false;
    std::deque<std::pair<Action, State>> received_;
    bool finished_ = false;
};

}  // namespace lumenvale::testing
