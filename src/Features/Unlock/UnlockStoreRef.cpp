#include "Features/Unlock/UnlockStoreRef.h"

namespace lumenvale {

UnlockStoreRef UnlockStoreRef::of(Store<UnlockFeature>& store) {
    return UnlockStoreRef(Source{
        [&store] { return &store.state(); },
        [&store](Action action) { store.send(std::move(action)); },
        [&store](Observer observer) { return store.observe(std::move(observer)); },
    });
}

}  // namespace lumenvale
