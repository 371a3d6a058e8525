#pragma once

#include <functional>

#include "Features/Unlock/UnlockFeature.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

namespace lumenvale {

// The unlock store an unlock view shows: the overlay's own store, or the root's presented child seen
// through the root store. Views read the state and send actions through it, and nothing else.
class UnlockStoreRef {
public:
    using State = UnlockFeature::State;
    using Action = UnlockFeature::Action;
    using Observer = std::function<void(const State& previous, const State& current)>;

    struct Source {
        std::function<const State*()> state;  // null while there is no store behind (a child dropped)
        std::function<void(Action)> send;
        std::function<ObserverToken(Observer)> observe;
    };

    explicit UnlockStoreRef(Source source) : source_(std::move(source)) {}

    // A store of its own; it must outlive the views that show it.
    static UnlockStoreRef of(Store<UnlockFeature>& store);

    const State* state() const { return source_.state(); }
    void send(Action action) const { source_.send(std::move(action)); }
    // Told after every change of the state; not told once the store behind has gone.
    ObserverToken observe(Observer observer) const { return source_.observe(std::move(observer)); }
    // Calls `render` with the state now, when there is one, and again after every change.
    ObserverToken follow(const std::function<void(const State&)>& render) const;

private:
    Source source_;
};

}  // namespace lumenvale
