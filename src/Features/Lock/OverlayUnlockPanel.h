#pragma once

#include <functional>

#include "Features/Lock/LockOverlayContent.h"
#include "Features/Unlock/UnlockFeature.h"
#include "Runtime/Store.h"

class QWidget;

namespace lumenvale {

class LocalizationManager;

// The unlock panel in the centre of the primary overlay, over the overlay's own unlock store. It reports
// every interaction through `onUserActivity` and a verified unlock through the content's onUnlockSuccess.
QWidget* makeOverlayUnlockPanel(Store<UnlockFeature>& store, const LockOverlayContent& content,
                                std::function<void()> onUserActivity, const LocalizationManager& texts,
                                QWidget* parent);
// The panel is going away with its entry unsubmitted: what was typed goes with it.
void abandonOverlayUnlockEntry(QWidget* panel);

}  // namespace lumenvale
