/*
 * Connects the unlock views to the root store. unlockChildOf exposes the optional unlock child
 * through three functions: one reads its state, one sends its actions, and one observes its
 * changes. makeUnlockSheetContent wraps that in a factory that builds an UnlockSheetView for each
 * new sheet.
 */
#include "App/UnlockSheetContent.h"

#include "Features/Unlock/BiometricAvailability.h"
#include "Features/Unlock/UnlockSheetView.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

UnlockStoreRef unlockChildOf(Store<AppFeature>& store) {
    using State = UnlockFeature::State;
    return UnlockStoreRef(UnlockStoreRef::Source{
        [&store]() -> const State* {
            const auto& child = store.state().unlock;
            // Null while the child is absent; otherwise it points into the store's current state.
            return child ? &*child : nullptr;
        },
        [&store](UnlockFeature::Action action) {
            // Checked when the action is sent, so actions that arrive after the root has cleared
            // the child are dropped.
            if (store.state().unlock) {
                store.send(AppFeature::unlock{
                    PresentationAction<UnlockFeature::Action>::presented(std::move(action))});
            }
        },
        [&store](UnlockStoreRef::Observer observer) {
            return store.observe([observer = std::move(observer)](const AppFeature::State& previous,
                                                                  const AppFeature::State& current) {
                // Fires only while the child exists both before and after and has changed.
                // Presenting or dismissing the child does not call the observer.
                if (previous.unlock && current.unlock && !(*previous.unlock == *current.unlock)) {
                    observer(*previous.unlock, *current.unlock);
                }
            });
        },
    });
}

UnlockSheetContentFactory makeUnlockSheetContent(std::shared_ptr<BiometricAvailability> availability) {
    return [availability](Store<AppFeature>& store) -> std::unique_ptr<QWidget> {
        // Refreshed each time a sheet is made, before its view is built.
        availability->refresh();
        // The factory, and with it the availability, outlives every sheet it makes.
        return std::make_unique<UnlockSheetView>(unlockChildOf(store), LocalizationManager::shared(),
                                                 *availability);
    };
}

}  // namespace lumenvale
