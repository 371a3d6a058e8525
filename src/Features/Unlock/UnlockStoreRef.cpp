/*
 * Turns a concrete `Store<UnlockFeature>` into the function-based `Source`, and implements
 * `follow` by subscribing first and then rendering the current state.
 */
#include "Features/Unlock/UnlockStoreRef.h"

namespace lumenvale {

UnlockStoreRef UnlockStoreRef::of(Store<UnlockFeature>& store) {
    // Each lambda captures the store by reference; nothing here keeps it alive.
    return UnlockStoreRef(Source{
        [&store] { return &store.state(); },
        [&store](Action action) { store.send(std::move(action)); },
        [&store](Observer observer) { return store.observe(std::move(observer)); },
    });
}

ObserverToken UnlockStoreRef::follow(const std::function<void(const State&)>& render) const {
    ObserverToken token = observe([render](const State&, const State& current) { render(current); });
    if (const auto* current = state()) {
        render(*current);
    }
    return token;
}

}  // namespace lumenvale
