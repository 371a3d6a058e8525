#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "Runtime/DependencyValues.h"
#include "Runtime/Effect.h"
#include "Runtime/EffectRegistry.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/ObserverToken.h"

namespace lumenvale {

// A feature: `State` (equatable value), `Action`, and `Effect<Action> reduce(State&, const Action&)`.
template <class F>
concept Feature = requires(F feature, typename F::State& state, const typename F::Action& action) {
    { feature.reduce(state, action) } -> std::same_as<Effect<typename F::Action>>;
    { state == state } -> std::convertible_to<bool>;
};

// Holds a feature's state on the main thread and reduces actions one at a time, in the order sent.
// Actions sent while a reduction runs (by a `send` effect or an observer) wait their turn. After each
// reduction the action's effects start, then the observers are told of the change.
template <Feature F>
class Store {
public:
    using State = typename F::State;
    using Action = typename F::Action;
    using Observer = std::function<void(const State& previous, const State& current)>;
    // Told of every reduced action and the state it left.
    using ReductionHook = std::function<void(const Action& action, const State& state)>;

    Store(State initial, F feature, std::shared_ptr<MainExecutor> executor,
          std::shared_ptr<const DependencyValues> dependencies = DependencyValues::currentShared())
        : state_(std::move(initial)),
          feature_(std::move(feature)),
          effects_(std::make_shared<EffectRegistry>(std::move(executor), std::move(dependencies))) {}

    ~Store() {
        observers_.clear();
        effects_->cancelAll();
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const State& state() const { return state_; }

    void send(Action action) { enqueue(std::move(action)); }

    // Calls `observer` after every reduction that changed the state, with the state before and after it.
    // An observer may destroy the store (a view closing itself); it must not read `current` afterwards.
    ObserverToken observe(Observer observer) {
        const auto id = nextObserverId_++;
        observers_.emplace(id, std::make_shared<Observer>(std::move(observer)));
        std::weak_ptr<bool> alive = alive_;
        return ObserverToken([this, alive, id] {
            if (!alive.expired()) {
                observers_.erase(id);
            }
        });
    }

    F& feature() { return feature_; }
    EffectRegistry& effects() { return *effects_; }
    const std::shared_ptr<const DependencyValues>& dependencies() const { return effects_->dependencies(); }
    void setReductionHook(ReductionHook hook) { hook_ = std::move(hook); }

private:
    void enqueue(Action action) {
        queue_.push_back(std::move(action));
        if (effects_->isReducing()) {
            return;
        }
        const std::weak_ptr<bool> alive = alive_;
        effects_->setReducing(true);
        while (!queue_.empty()) {
            Action next = std::move(queue_.front());
            queue_.pop_front();
            reduceOne(next);
            if (alive.expired()) {
                return;  // an observer or an effect destroyed the store: nothing of it is left to touch
            }
        }
        effects_->setReducing(false);
    }

    void reduceOne(const Action& action) {
        const std::weak_ptr<bool> alive = alive_;
        DependencyScope scope(effects_->dependencies());
        std::optional<State> previous;
        if (!observers_.empty()) {
            previous.emplace(state_);
        }
        Effect<Action> effect = feature_.reduce(state_, action);
        if (hook_) {
            hook_(action, state_);
        }
        // The action's own effects start first, so that its immediate sends are reduced before anything an
        // observer sends on the change it made.
        if (!effect.isNone()) {
            effect.start(EffectTarget<Action>{effects_, effects_->rootToken(), [this, alive](Action sent) {
                                                  if (!alive.expired()) {
                                                      enqueue(std::move(sent));
                                                  }
                                              }});
            if (alive.expired()) {
                return;
            }
        }
        if (previous && !(*previous == state_)) {
            auto observers = observers_;  // an observer may remove itself or others
            for (auto& [id, observer] : observers) {
                if (alive.expired()) {
                    return;
                }
                if (observers_.count(id)) {
                    (*observer)(*previous, state_);
                }
            }
        }
    }

    State state_;
    F feature_;
    std::shared_ptr<EffectRegistry> effects_;
    std::deque<Action> queue_;
    std::map<std::uint64_t, std::shared_ptr<Observer>> observers_;
    std::uint64_t nextObserverId_ = 1;
    ReductionHook hook_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenvale
