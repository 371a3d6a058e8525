#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/CancelID.h"
#include "Runtime/CancelToken.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/EffectRegistry.h"
#include "Runtime/RunningEffect.h"
#include "Runtime/Send.h"
#include "Runtime/Task.h"

namespace lumenvale {

// Where a started effect's sends go, the registry it runs in and the token that cancels it.
template <class Action>
struct EffectTarget {
    std::shared_ptr<EffectRegistry> registry;
    std::shared_ptr<CancelToken> token;
    std::function<void(Action)> sink;
};

// What a reducer returns: work for the store to start once the reduction is done. Effects are values;
// starting one calls `onDone` exactly once, when all of its work has ended or been cancelled.
template <class Action>
class Effect {
public:
    using Body = std::function<Task<>(Send<Action>)>;
    using Starter = std::function<void(const EffectTarget<Action>&, std::function<void()> onDone)>;

    Effect() = default;  // none

    static Effect none() { return Effect(); }

    // Sends `action` as soon as the reduction is done: it is reduced after the actions already waiting and
    // before anything an observer sends on the change this reduction made.
    static Effect send(Action action) {
        return Effect(
            [action = std::move(action)](const EffectTarget<Action>& target, std::function<void()> done) {
                if (!target.token->isCancelled()) {
                    target.sink(action);
                }
                done();
            });
    }

    // Runs `body` as a coroutine on the main executor, with the dependencies current now (in a reducer:
    // the store's, or the reducer's own override). The body (and what it captures) lives until the
    // coroutine ends.
    static Effect run(Body body) {
        auto shared = std::make_shared<Body>(std::move(body));
        auto dependencies = DependencyValues::currentShared();
        return Effect([shared, dependencies](const EffectTarget<Action>& target, std::function<void()> done) {
            auto effect =
                std::make_shared<RunningEffect>(target.registry, target.token->child(), dependencies);
            auto sink = target.sink;
            effect->start(
                shared, [shared, sink](RunningEffect& self) { return (*shared)(Send<Action>(sink, &self)); },
                std::move(done));
        });
    }

    // Runs `work` right after the reduction, unless the effect was cancelled first, with the dependencies
    // current now; sends nothing. For work that must happen at once, such as posting a notification that
    // others act on before the next action is reduced.
    static Effect fireAndForget(std::function<void()> work) {
        auto dependencies = DependencyValues::currentShared();
        return Effect([work = std::move(work), dependencies](const EffectTarget<Action>& target,
                                                             std::function<void()> done) {
            if (!target.token->isCancelled()) {
                DependencyScope scope(dependencies);
                work();
            }
            done();
        });
    }

    static Effect merge(std::vector<Effect> effects) {
        std::erase_if(effects, [](const Effect& e) { return e.isNone(); });
        if (effects.empty()) {
            return none();
        }
        if (effects.size() == 1) {
            return std::move(effects.front());
        }
        return Effect(
            [effects = std::move(effects)](const EffectTarget<Action>& target, std::function<void()> done) {
                auto remaining = std::make_shared<std::size_t>(effects.size());
                auto shared = std::make_shared<std::function<void()>>(std::move(done));
                for (const auto& effect : effects) {
                    effect.starter_(target, [remaining, shared] {
                        if (--*remaining == 0) {
                            (*shared)();
                        }
                    });
                }
            });
    }
    template <class... Effects>
    static Effect merge(Effect first, Effects... rest) {
        std::vector<Effect> all;
        all.reserve(1 + sizeof...(rest));
        all.push_back(std::move(first));
        (all.push_back(std::move(rest)), ...);
        return merge(std::move(all));
    }

    // Starts each effect when the one before it has ended. Cancelling stops the rest from starting.
    static Effect concatenate(std::vector<Effect> effects) {
        std::erase_if(effects, [](const Effect& e) { return e.isNone(); });
        if (effects.empty()) {
            return none();
        }
        auto list = std::make_shared<const std::vector<Effect>>(std::move(effects));
        return Effect([list](const EffectTarget<Action>& target, std::function<void()> done) {
            startAt(list, 0, target, std::move(done));
        });
    }
    template <class... Effects>
    static Effect concatenate(Effect first, Effects... rest) {
        std::vector<Effect> all;
        all.push_back(std::move(first));
        (all.push_back(std::move(rest)), ...);
        return concatenate(std::move(all));
    }

    // Cancels every running effect marked cancellable with `id`.
    static Effect cancel(CancelID id) {
        return Effect([id = std::move(id)](const EffectTarget<Action>& target, std::function<void()> done) {
            target.registry->cancel(id);
            done();
        });
    }

    // Marks this effect as cancellable with `id`; with `cancelInFlight`, first cancels what runs under it.
    Effect cancellable(CancelID id, bool cancelInFlight = false) && {
        if (isNone() && !cancelInFlight) {
            return none();
        }
        return Effect([inner = std::move(starter_), id = std::move(id), cancelInFlight](
                          const EffectTarget<Action>& target, std::function<void()> done) {
            if (cancelInFlight) {
                target.registry->cancel(id);
            }
            if (!inner) {
                done();
                return;
            }
            auto token = target.token->child();
            target.registry->registerCancellable(id, token);
            std::weak_ptr<EffectRegistry> registry = target.registry;
            inner(EffectTarget<Action>{target.registry, token, target.sink},
                  [registry, id, token, done = std::move(done)] {
                      if (auto r = registry.lock()) {
                          r->unregisterCancellable(id, token);
                      }
                      done();
                  });
        });
    }

    // Embeds this effect in a parent whose actions wrap ours.
    template <class Transform>
    auto map(Transform transform) && {
        using Parent = std::invoke_result_t<Transform&, Action>;
        if (isNone()) {
            return Effect<Parent>::none();
        }
        return Effect<Parent>::fromStarter(
            [inner = std::move(starter_), transform = std::move(transform)](
                const EffectTarget<Parent>& target, std::function<void()> done) {
                auto sink = target.sink;
                inner(EffectTarget<Action>{target.registry, target.token,
                                           [sink, transform](Action action) {
                                               sink(transform(std::move(action)));
                                           }},
                      std::move(done));
            });
    }

    bool isNone() const { return !starter_; }

    // Starts the effect; `onDone` runs once it has ended.
    void start(
        const EffectTarget<Action>& target, std::function<void()> onDone = [] {}) const {
        if (!starter_) {
            onDone();
            return;
        }
        starter_(target, std::move(onDone));
    }

private:
    explicit Effect(Starter starter) : starter_(std::move(starter)) {}
    static Effect fromStarter(Starter starter) { return Effect(std::move(starter)); }

    static void startAt(std::shared_ptr<const std::vector<Effect>> list, std::size_t index,
                        const EffectTarget<Action>& target, std::function<void()> done) {
        if (index >= list->size() || target.token->isCancelled()) {
            done();
            return;
        }
        const auto& effect = (*list)[index];
        effect.starter_(target, [list, index, target, done = std::move(done)]() mutable {
            startAt(list, index + 1, target, std::move(done));
        });
    }

    Starter starter_;

    template <class Other>
    friend class Effect;
};

}  // namespace lumenvale
