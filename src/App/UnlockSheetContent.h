#pragma once

#include <memory>

#include "App/AppFeature.h"
#include "App/UnlockSheet.h"
#include "Features/Unlock/UnlockStoreRef.h"
#include "Runtime/MainExecutor.h"

namespace lumenvale {

class BiometricAvailability;

// The root's presented unlock child as the unlock views see it: its state while presented, its actions
// sent as AppFeature::unlock. Actions sent once the child is gone are dropped.
UnlockStoreRef unlockChildOf(Store<AppFeature>& store);

// What the menu's unlock sheet shows: an UnlockSheetView over the root's child. Every new sheet asks the
// fingerprint reader's availability again, off the main thread, and shows the last answer meanwhile.
UnlockSheetContentFactory makeUnlockSheetContent(std::shared_ptr<BiometricAvailability> availability);

}  // namespace lumenvale
