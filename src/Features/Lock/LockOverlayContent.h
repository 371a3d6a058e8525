#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Features/Lock/ScreenSpanInfo.h"
#include "Models/CodableColor.h"
#include "Models/UnlockMethod.h"
#include "Models/VideoDisplayMode.h"
#include "Models/VideoLoopType.h"

namespace lumenvale {

class UnlockAttemptLimiter;

// Where one overlay window sits: given by the overlay manager for each screen it covers.
struct ScreenPlacement {
    int screenIndex = 0;
    int totalScreens = 1;
    bool isPrimaryScreen = false;
    std::optional<ScreenSpanInfo> screenSpanInfo;

    bool operator==(const ScreenPlacement&) const = default;
};

// Everything one overlay view is built from: the snapshot taken when the lock screen was shown, the values
// read again at each (re)creation, the screen placement, and the callbacks into the root store.
struct LockOverlayContent {
    bool isLocked = true;
    std::optional<std::chrono::system_clock::time_point> lockStartTime;
    // When the lock ends by itself: the lock's start (or, before the root has one, the time of the call)
    // plus the lock duration; none for a lock without duration. Fixed for the whole lock, so that windows
    // made again later count down to the same moment.
    std::optional<std::chrono::system_clock::time_point> lockEndTime;
    bool showTimer = true;
    bool showClock = true;
    CodableColor overlayColor;
    double initialOverlayOpacity = 0.9;
    UnlockMethod unlockMethod = UnlockMethod::pin;
    bool isTouchIDEnabled = false;
    std::function<void()> onUnlockSuccess;
    bool showHintText = true;
    std::string customHintText;
    std::optional<std::string> backgroundVideoPath;
    bool videoEnabled = false;
    VideoLoopType videoLoopType = VideoLoopType::normal;
    double initialVideoOpacity = 1.0;
    ScreenPlacement placement;
    VideoDisplayMode videoDisplayMode = VideoDisplayMode::eachMonitorFullscreen;
    bool allowColorOpacityControl = true;
    bool allowVideoOpacityControl = true;
    std::function<void(double)> onColorOpacityChanged;
    std::function<void(double)> onVideoOpacityChanged;
    std::optional<std::string> cachedPINHash;
    std::optional<std::string> cachedPasswordHash;
    std::int64_t cachedPINLength = 4;
    // The lock's failed attempts, shared by the unlock stores of every window the lock makes.
    std::shared_ptr<UnlockAttemptLimiter> attemptLimiter;
    double idleTimeout = 5.0;
};

// Builds the content of one overlay window; called by the overlay manager at every (re)creation.
using LockOverlayContentFactory = std::function<LockOverlayContent(const ScreenPlacement&)>;

// What the menu's presenter needs of the overlay manager.
class LockOverlayPresenting {
public:
    virtual ~LockOverlayPresenting() = default;
    virtual void showLockScreen(LockOverlayContentFactory factory) = 0;
    virtual void hideAllOverlays() = 0;
};

}  // namespace lumenvale
