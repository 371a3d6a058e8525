#include "Features/Lock/OverlayUnlockPanel.h"

namespace lumenvale {

QWidget* makeOverlayUnlockPanel(Store<UnlockFeature>&, const LockOverlayContent&, std::function<void()>,
                                QWidget*) {
    // The entry views of the unlock panel are not part of this build yet.
    return nullptr;
}

}  // namespace lumenvale
