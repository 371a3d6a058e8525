#pragma once

namespace lumenvale::notifications {

// The in-process notifications that drive the lock screen and report unlocks, posted with no object on the
// main thread's NotificationCenter.
inline constexpr const char* showLockOverlay = "com.lumenvale.showLockOverlay";
inline constexpr const char* hideLockOverlay = "com.lumenvale.hideLockOverlay";
inline constexpr const char* unlockVerified = "com.lumenvale.unlockVerified";
inline constexpr const char* accessibilityPermissionChanged = "com.lumenvale.accessibilityPermissionChanged";
inline constexpr const char* emergencyUnlockTriggered = "com.lumenvale.emergencyUnlockTriggered";

}  // namespace lumenvale::notifications
