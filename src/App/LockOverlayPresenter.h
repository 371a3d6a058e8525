#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "App/AppFeature.h"
#include "Features/Lock/LockOverlayContent.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

namespace lumenvale {

class NotificationCenter;
class UserDefaults;

// What the lock screen shows that is fixed when it is put up: settings, the fingerprint switch and the
// cached digests. Windows re-created later in the same lock get the same values.
struct LockOverlaySnapshot {
    UnlockMethod unlockMethod = UnlockMethod::pin;
    bool isTouchIDEnabled = false;
    bool showHintText = true;
    std::string customHintText;
    CodableColor overlayColor;
    double initialOverlayOpacity = 0.9;
    bool videoEnabled = false;
    std::optional<std::string> backgroundVideoPath;
    VideoDisplayMode videoDisplayMode = VideoDisplayMode::eachMonitorFullscreen;
    VideoLoopType videoLoopType = VideoLoopType::normal;
    double initialVideoOpacity = 1.0;
    bool allowColorOpacityControl = true;
    bool allowVideoOpacityControl = true;
    std::optional<std::string> cachedPINHash;
    std::optional<std::string> cachedPasswordHash;
    std::int64_t cachedPINLength = 4;
    std::shared_ptr<UnlockAttemptLimiter> attemptLimiter;

    // Read in this order from the root state and the user defaults.
    static LockOverlaySnapshot take(const AppFeature::State& state, const UserDefaults& defaults);

    bool operator==(const LockOverlaySnapshot&) const = default;
};

// Never prints a digest.
void PrintTo(const LockOverlaySnapshot& snapshot, std::ostream* out);

// One overlay view's content without its callbacks: the snapshot, the values read from the root state at
// each build (lock start, remaining time, timer and clock switches) and the screen's placement.
LockOverlayContent makeLockOverlayContent(const LockOverlaySnapshot& snapshot,
                                          const AppFeature::State& current,
                                          std::chrono::system_clock::time_point now,
                                          const ScreenPlacement& placement);

// Puts the lock screen up on "com.lumenvale.showLockOverlay" and takes it down on
// "com.lumenvale.hideLockOverlay", through the overlay manager. Every show takes a new snapshot; the
// manager keeps the factory until the next show or the hide. Main thread only.
class LockOverlayPresenter {
public:
    // `beforeShow` runs first on every show (the menu closes its popups there, so that their input
    // grabs are gone before the lock takes its own).
    LockOverlayPresenter(Store<AppFeature>& store, LockOverlayPresenting& overlays,
                         std::function<void()> beforeShow = {});
    ~LockOverlayPresenter();
    LockOverlayPresenter(const LockOverlayPresenter&) = delete;
    LockOverlayPresenter& operator=(const LockOverlayPresenter&) = delete;

    void showLockOverlay();
    void hideLockOverlay();

private:
    // What the factories the manager keeps reach the store through; cleared when the presenter goes, so
    // that a factory called later cannot reach a store that is gone.
    struct Link {
        Store<AppFeature>* store = nullptr;
    };

    std::shared_ptr<Link> link_;
    LockOverlayPresenting& overlays_;
    std::function<void()> beforeShow_;
    ObserverToken showObserver_;
    ObserverToken hideObserver_;
};

}  // namespace lumenvale
