#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Features/Lock/LockOverlayContent.h"
#include "Features/Lock/OverlayPlatform.h"
#include "Runtime/Clock.h"
#include "Runtime/ObserverToken.h"

namespace lumenvale {

// Covers every screen with an overlay window while the lock screen is shown: one window per screen with
// the view the content factory builds for it, the primary one focused, and a plain cover over any part of
// the display no screen claims. All of them are made again after a wake, after the system's own lock screen
// went away, after a screen change and after another program destroyed one (none under a fingerprint
// prompt, and at most one recreation per 2 s: a request inside that window waits for its end); and closed
// at unlock. New windows always go up before the ones they replace go, so the desktop never shows. A screen
// area that appears while the lock screen is shown, and the place of a window another program destroyed,
// are covered by a plain window at once, until the recreation replaces it.
//
// Knows nothing of what the windows show. Main thread only.
class LockOverlayManager final : public LockOverlayPresenting, public OverlayHost {
public:
    static constexpr Duration recreationDebounceInterval = std::chrono::seconds(2);
    static constexpr Duration wakeRestoreDelay = std::chrono::milliseconds(2500);
    static constexpr Duration wakeRecreateDelay = std::chrono::milliseconds(500);
    static constexpr Duration systemUnlockRecreateDelay = std::chrono::milliseconds(500);
    static constexpr Duration screenChangeRecreateDelay = std::chrono::milliseconds(1500);

    // The app's manager over the live platform; created on first use on the main thread and kept.
    static LockOverlayManager& shared();

    LockOverlayManager(std::shared_ptr<OverlayPlatform> platform, std::shared_ptr<Clock> clock);
    ~LockOverlayManager() override;
    LockOverlayManager(const LockOverlayManager&) = delete;
    LockOverlayManager& operator=(const LockOverlayManager&) = delete;

    void showLockScreen(LockOverlayContentFactory factory) override;
    void hideAllOverlays() override;

    // Around a fingerprint prompt: no window is recreated or refocused while one is in flight. The token
    // of `begin` must be handed to `end`; a token that is no longer the newest is ignored.
    std::int64_t beginBiometricAuth();
    void endBiometricAuth(std::int64_t token);

    // Makes our application active and the window on the main screen key.
    void restoreFocus() override;
    // Makes our application the one that receives keyboard input, without choosing a window.
    void activateApplication() { platform_->activateApplication(); }
    bool isBiometricAuthInFlight() const override { return isBiometricAuthInFlight_; }

    bool isShowing() const { return isShowing_; }
    const std::vector<std::unique_ptr<OverlayWindow>>& overlayWindows() const { return overlayWindows_; }
    std::size_t coverWindowCount() const { return coverWindows_.size(); }
    std::int64_t authGeneration() const { return authGeneration_; }
    bool pendingRecreate() const { return pendingRecreate_; }

    void createOverlays(OverlayCreation creation);
    void closeAllWindows();
    // A recreation asked for now.
    void recreateOverlays();

private:
    // The content of every screen's overlay, in the platform's order of screens.
    std::vector<std::pair<OverlayScreen, LockOverlayContent>> overlayContents();
    void createOverlays(std::vector<std::pair<OverlayScreen, LockOverlayContent>> contents,
                        OverlayCreation creation);
    // A recreation for something that happened at `requestedAt`: none when a recreation since then has
    // already answered it; deferred to the end of the debounce window when it falls inside it.
    void recreateOverlays(Instant requestedAt, bool debounced);
    // The windows of a lock screen whose input is held.
    void openLockScreen();
    void installWakeObserver();
    void installSessionUnlockObserver();
    void installScreenChangeObserver();
    void installWindowLossObserver();
    void removeObservers();
    void onWindowLost(OverlayWindow& window);
    // Covers what no window covers: new or grown screens, places of lost windows, parts of the display no
    // screen claims.
    void coverUncoveredAreas();
    // Runs `work` after `delay` on the main thread, unless the manager is gone by then.
    void after(Duration delay, std::function<void()> work);

    std::shared_ptr<OverlayPlatform> platform_;
    std::shared_ptr<Clock> clock_;

    std::vector<std::unique_ptr<OverlayWindow>> overlayWindows_;
    bool isShowing_ = false;
    ObserverToken wakeObserver_;
    ObserverToken sessionUnlockObserver_;
    ObserverToken screenChangeObserver_;
    ObserverToken windowLossObserver_;
    LockOverlayContentFactory contentFactory_;
    std::optional<Instant> lastRecreationTime_;  // none: the distant past
    std::optional<Instant> deferredRequest_;     // the earliest request waiting for the window's end
    std::optional<Instant> lastLossLogged_;
    bool isBiometricAuthInFlight_ = false;
    std::int64_t authGeneration_ = 0;
    bool pendingRecreate_ = false;
    std::int64_t showToken_ = 0;  // the newest showing; an older one's input arriving late shows nothing

    std::vector<std::unique_ptr<OverlayWindow>> coverWindows_;
    std::vector<const OverlayWindow*> lostWindows_;  // destroyed by another program, not yet replaced
    CodableColor coverColor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenvale
