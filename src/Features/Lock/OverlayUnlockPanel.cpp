/*
 * Builds the overlay's unlock panel from the content's unlock method, fingerprint flag and success
 * callback, and clears a panel's entry for callers that hold it only as a QWidget.
 */
#include "Features/Lock/OverlayUnlockPanel.h"

#include "Features/Unlock/UnlockPanel.h"

namespace lumenvale {

QWidget* makeOverlayUnlockPanel(Store<UnlockFeature>& store, const LockOverlayContent& content,
                                std::function<void()> onUserActivity, const LocalizationManager& texts,
                                QWidget* parent) {
    return new UnlockPanel(UnlockStoreRef::of(store), content.unlockMethod, content.isTouchIDEnabled,
                           content.onUnlockSuccess, std::move(onUserActivity), texts, parent);
}

void abandonOverlayUnlockEntry(QWidget* panel) {
    // Any widget that is not an UnlockPanel, or a null pointer, is ignored.
    if (auto* card = dynamic_cast<UnlockPanel*>(panel)) {
        card->abandonEntry();
    }
}

}  // namespace lumenvale
