/*
 * Shows and hides the lock screen when the notification centre posts the show and hide names. On
 * each show the presenter takes a snapshot of the settings and cached digests, then hands the
 * overlay manager a factory that builds one window's content per screen. Each call of that factory
 * reads the current root state and the clock again. Factories reach the store through a shared
 * Link that the destructor empties, so a factory kept after the presenter is gone sends nothing.
 */
#include "App/LockOverlayPresenter.h"

#include <ostream>
#include <utility>

#include "Models/LockDuration.h"
#include "Runtime/NotificationCenter.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AppNotifications.h"
#include "Services/UserDefaults.h"

namespace lumenvale {

LockOverlaySnapshot LockOverlaySnapshot::take(const AppFeature::State& state, const UserDefaults& defaults) {
    const SettingsState& settings = state.settings;
    LockOverlaySnapshot snapshot;
    snapshot.unlockMethod = settings.unlockMethod;
    // The fingerprint switch comes from the user defaults, not from the root state.
    snapshot.isTouchIDEnabled = defaults.boolean(defaultsKey::touchIDEnabled);
    snapshot.showHintText = settings.showLockHintText;
    snapshot.customHintText = settings.effectiveLockHintText();
    snapshot.overlayColor = settings.overlayColor;
    snapshot.initialOverlayOpacity = settings.overlayOpacity;
    snapshot.videoEnabled = settings.videoEnabled;
    snapshot.backgroundVideoPath = settings.backgroundVideoPath;
    snapshot.videoDisplayMode = settings.videoDisplayMode;
    snapshot.videoLoopType = settings.videoLoopType;
    snapshot.initialVideoOpacity = settings.videoOpacity;
    snapshot.allowColorOpacityControl = settings.allowColorOpacityControl;
    snapshot.allowVideoOpacityControl = settings.allowVideoOpacityControl;
    snapshot.cachedPINHash = state.cachedPINHash;
    snapshot.cachedPasswordHash = state.cachedPasswordHash;
    snapshot.cachedPINLength = state.cachedPINLength;
    snapshot.attemptLimiter = state.attemptLimiter;
    return snapshot;
}

void PrintTo(const LockOverlaySnapshot& s, std::ostream* out) {
    *out << "{unlockMethod " << static_cast<int>(s.unlockMethod) << ", touchID " << s.isTouchIDEnabled
         << ", hint " << s.showHintText << " \"" << s.customHintText << "\", opacity "
         << s.initialOverlayOpacity << ", video " << s.videoEnabled << " "
         << s.backgroundVideoPath.value_or("<none>") << ", video opacity " << s.initialVideoOpacity
         << ", PIN digest " << (s.cachedPINHash ? "<set>" : "<none>") << ", password digest "
         << (s.cachedPasswordHash ? "<set>" : "<none>") << ", PIN length " << s.cachedPINLength << "}";
}

LockOverlayContent makeLockOverlayContent(const LockOverlaySnapshot& snapshot,
                                          const AppFeature::State& current,
                                          std::chrono::system_clock::time_point now,
                                          const ScreenPlacement& placement) {
    LockOverlayContent content;
    content.isLocked = true;
    // Before the root has recorded the lock (the first windows come up before it does), the lock starts
    // now and lasts the configured duration.
    content.lockStartTime = current.lockStartTime.value_or(now);
    // The end is fixed by the start and the configured duration, so windows made again later count down
    // to the same moment.
    if (const auto duration = seconds(current.settings.lockDuration)) {
        // For example, a start at 10:00:00 and a duration of 300 seconds give an end at 10:05:00.
        // When seconds() yields no value, lockEndTime stays unset.
        content.lockEndTime =
            *content.lockStartTime + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                         std::chrono::duration<double>(*duration));
    }
    content.showTimer = current.settings.showTimer;
    content.showClock = current.settings.showClock;
    content.overlayColor = snapshot.overlayColor;
    content.initialOverlayOpacity = snapshot.initialOverlayOpacity;
    content.unlockMethod = snapshot.unlockMethod;
    content.isTouchIDEnabled = snapshot.isTouchIDEnabled;
    content.showHintText = snapshot.showHintText;
    content.customHintText = snapshot.customHintText;
    content.backgroundVideoPath = snapshot.backgroundVideoPath;
    content.videoEnabled = snapshot.videoEnabled;
    content.videoLoopType = snapshot.videoLoopType;
    content.initialVideoOpacity = snapshot.initialVideoOpacity;
    content.placement = placement;
    content.videoDisplayMode = snapshot.videoDisplayMode;
    content.allowColorOpacityControl = snapshot.allowColorOpacityControl;
    content.allowVideoOpacityControl = snapshot.allowVideoOpacityControl;
    content.cachedPINHash = snapshot.cachedPINHash;
    content.cachedPasswordHash = snapshot.cachedPasswordHash;
    content.cachedPINLength = snapshot.cachedPINLength;
    content.attemptLimiter = snapshot.attemptLimiter;
    content.idleTimeout = 5.0;
    return content;
}

// Both observers capture `this`; their tokens are members and so end with the presenter.
LockOverlayPresenter::LockOverlayPresenter(Store<AppFeature>& store, LockOverlayPresenting& overlays,
                                           std::function<void()> beforeShow)
    : link_(std::make_shared<Link>(Link{&store})), overlays_(overlays), beforeShow_(std::move(beforeShow)) {
    const auto& center = store.dependencies()->get<NotificationCenterKey>();
    showObserver_ = center->addObserver(notifications::showLockOverlay, [this] { showLockOverlay(); });
    hideObserver_ = center->addObserver(notifications::hideLockOverlay, [this] { hideLockOverlay(); });
}

LockOverlayPresenter::~LockOverlayPresenter() {
    // Factories still held by the overlay manager see a null store from now on and build from an
    // empty state.
    link_->store = nullptr;
}

void LockOverlayPresenter::showLockOverlay() {
    // Runs before the snapshot is taken, so anything it changes in the state shows up in the lock
    // screen.
    if (beforeShow_) {
        beforeShow_();
    }
    Store<AppFeature>& store = *link_->store;
    const auto& dependencies = *store.dependencies();
    const LockOverlaySnapshot snapshot =
        LockOverlaySnapshot::take(store.state(), *dependencies.get<UserDefaultsKey>());
    // The clock is called at each window build, not once here.
    DateKey::Value now = dependencies.get<DateKey>();

    std::weak_ptr<Link> weakLink = link_;
    // Drops the action if the presenter is gone or its store has been cleared.
    auto send = [weakLink](AppFeature::Action action) {
        if (auto link = weakLink.lock(); link && link->store) {
            link->store->send(std::move(action));
        }
    };
    // The manager may call this factory again for each screen and for windows re-created later;
    // the snapshot stays fixed, while the lock start, duration and switches are read again.
    overlays_.showLockScreen([weakLink, snapshot, now, send](const ScreenPlacement& placement) {
        const auto link = weakLink.lock();
        const AppFeature::State current = link && link->store ? link->store->state() : AppFeature::State{};
        LockOverlayContent content = makeLockOverlayContent(snapshot, current, now(), placement);
        content.onUnlockSuccess = [send] {
            send(AppFeature::unlockSucceeded{});
        };
        content.onColorOpacityChanged = [send](double opacity) {
            send(AppFeature::lockScreenColorOpacityChanged{opacity});
        };
        content.onVideoOpacityChanged = [send](double opacity) {
            send(AppFeature::lockScreenVideoOpacityChanged{opacity});
        };
        return content;
    });
}

void LockOverlayPresenter::hideLockOverlay() {
    overlays_.hideAllOverlays();
}

}  // namespace lumenvale
