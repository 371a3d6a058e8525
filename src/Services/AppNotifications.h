#pragma once

namespace lumenvale::notifications {

// The in-process notifications that drive the lock screen and report unlocks, posted with no object on the
// main thread's NotificationCenter.
inline constexpr const char* showLockOverlay = "com.lumenvale.showLockOverlay";
inline constexpr const char* hideLockOverlay = "com.lumenvale.hideLockOverlay";
inline constexpr const char* unlockVerified = "com.lumenvale.unlockVerified";
inline constexpr const char* accessibilityPermissionChanged = "com.lumenvale.accessibilityPermissionChanged";
inline constexpr const char* emergencyUnlockTriggered = "com.lumenvale.emergencyUnlockTriggered";
// A save or deletion of the PIN or the password through the program has ended.
inline constexpr const char* credentialsChanged = "com.lumenvale.credentialsChanged";

}  // namespace lumenvale::notifications
