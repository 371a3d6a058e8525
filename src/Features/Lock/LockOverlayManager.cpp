#include "Features/Lock/LockOverlayManager.h"

#include <algorithm>

#include "Features/Lock/ScreenGeometry.h"
#include "Services/FileLog.h"

namespace lumenvale {

LockOverlayManager::LockOverlayManager(std::shared_ptr<OverlayPlatform> platform,
                                       std::shared_ptr<Clock> clock)
    : platform_(std::move(platform)), clock_(std::move(clock)) {}

LockOverlayManager::~LockOverlayManager() {
    removeObservers();
    coverWindows_.clear();
    overlayWindows_.clear();
}

void LockOverlayManager::showLockScreen(LockOverlayContentFactory factory) {
    isBiometricAuthInFlight_ = false;
    pendingRecreate_ = false;
    ++authGeneration_;
    contentFactory_ = std::move(factory);
    if (!overlayWindows_.empty() || isShowing_) {
        closeAllWindows();
    }
    createOverlays(OverlayCreation::firstOfLock);
    coverWindows_.clear();
    isShowing_ = true;
    platform_->setOverlayVisible(true);
    platform_->activateApplication();
    installWakeObserver();
    installSessionUnlockObserver();
    installScreenChangeObserver();
}

void LockOverlayManager::hideAllOverlays() {
    platform_->setOverlayVisible(false);
    closeAllWindows();
    coverWindows_.clear();
    isShowing_ = false;
    isBiometricAuthInFlight_ = false;
    pendingRecreate_ = false;
    ++authGeneration_;
    removeObservers();
    contentFactory_ = nullptr;
}

void LockOverlayManager::closeAllWindows() {
    for (auto& window : overlayWindows_) {
        window.reset();
    }
    overlayWindows_.clear();
    platform_->setOverlayScreenCount(0);
}

void LockOverlayManager::createOverlays(OverlayCreation creation) {
    if (!contentFactory_) {
        fileLog("Cannot create overlays - no content factory", FileLogLevel::warning);
        return;
    }
    const std::vector<OverlayScreen> screens = platform_->screens();
    if (screens.empty()) {
        fileLog("No screens found - cannot create overlay", FileLogLevel::error);
        return;
    }
    const std::uintptr_t primary = platform_->mainScreen().value_or(screens.front().id);
    std::vector<ScreenRect> frames;
    frames.reserve(screens.size());
    for (const OverlayScreen& screen : screens) {
        frames.push_back(screen.frame);
    }
    const std::vector<ScreenSpanInfo> spans = computeScreenSpanInfo(frames);
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const bool isPrimary = screens[i].id == primary;
        const ScreenPlacement placement{static_cast<int>(i), static_cast<int>(screens.size()), isPrimary,
                                        spans[i]};
        LockOverlayContent content = contentFactory_(placement);
        content.placement = placement;
        coverColor_ = content.overlayColor;
        auto window = platform_->makeOverlayWindow(screens[i], std::move(content), creation, *this);
        window->orderFrontRegardless();
        if (isPrimary) {
            window->makeKeyAndOrderFront();
        }
        overlayWindows_.push_back(std::move(window));
    }
    platform_->setOverlayScreenCount(static_cast<int>(overlayWindows_.size()));
}

void LockOverlayManager::recreateOverlays() {
    if (!isShowing_ || !contentFactory_) {
        fileLog("Cannot recreate overlays - not showing or no content factory", FileLogLevel::warning);
        return;
    }
    if (isBiometricAuthInFlight_) {
        pendingRecreate_ = true;
        return;
    }
    const Instant now = clock_->now();
    if (lastRecreationTime_ && now - *lastRecreationTime_ <= recreationDebounceInterval) {
        return;
    }
    lastRecreationTime_ = now;
    if (platform_->screens().empty()) {
        fileLog("No screens available for overlay recreation", FileLogLevel::error);
        return;
    }
    platform_->setOverlayVisible(false);
    closeAllWindows();
    createOverlays(OverlayCreation::recreation);
    coverWindows_.clear();
    platform_->activateApplication();
    platform_->setOverlayVisible(true);
}

std::int64_t LockOverlayManager::beginBiometricAuth() {
    ++authGeneration_;
    isBiometricAuthInFlight_ = true;
    return authGeneration_;
}

void LockOverlayManager::endBiometricAuth(std::int64_t token) {
    if (token != authGeneration_) {
        return;
    }
    isBiometricAuthInFlight_ = false;
    if (pendingRecreate_) {
        pendingRecreate_ = false;
        lastRecreationTime_.reset();
        recreateOverlays();
    }
}

void LockOverlayManager::restoreFocus() {
    if (!isShowing_ || overlayWindows_.empty() || isBiometricAuthInFlight_) {
        return;
    }
    platform_->activateApplication();
    if (const auto main = platform_->mainScreen()) {
        const std::vector<OverlayScreen> screens = platform_->screens();
        const auto screen = std::find_if(screens.begin(), screens.end(),
                                         [&](const OverlayScreen& s) { return s.id == *main; });
        if (screen != screens.end()) {
            const ScreenRect target = screen->frame;
            for (const auto& window : overlayWindows_) {
                const ScreenRect frame = window->frame();
                if (intersects(frame, target) && frame.width == target.width &&
                    frame.height == target.height) {
                    window->makeKeyAndOrderFront();
                    return;
                }
            }
        }
    }
    overlayWindows_.front()->makeKeyAndOrderFront();
}

void LockOverlayManager::installWakeObserver() {
    wakeObserver_.cancel();
    wakeObserver_ = platform_->observeWake([this] {
        if (!isShowing_) {
            return;
        }
        fileLog("System woke from sleep - scheduling overlay restoration...", FileLogLevel::warning);
        after(wakeRestoreDelay, [this] {
            restoreFocus();
            after(wakeRecreateDelay, [this] { recreateOverlays(); });
        });
    });
}

void LockOverlayManager::installSessionUnlockObserver() {
    sessionUnlockObserver_.cancel();
    sessionUnlockObserver_ = platform_->observeSystemUnlock([this] {
        if (!isShowing_) {
            return;
        }
        restoreFocus();
        after(systemUnlockRecreateDelay, [this] { recreateOverlays(); });
    });
}

void LockOverlayManager::installScreenChangeObserver() {
    screenChangeObserver_.cancel();
    screenChangeObserver_ = platform_->observeScreenChanges([this] {
        if (!isShowing_) {
            return;
        }
        fileLog("Screen configuration changed while locked - scheduling overlay recreation...",
                FileLogLevel::warning);
        // Until the recreation, nothing of the desktop may show where a screen appeared or grew.
        coverUncoveredAreas();
        after(screenChangeRecreateDelay, [this] { recreateOverlays(); });
    });
}

void LockOverlayManager::removeObservers() {
    wakeObserver_.cancel();
    sessionUnlockObserver_.cancel();
    screenChangeObserver_.cancel();
}

void LockOverlayManager::coverUncoveredAreas() {
    std::vector<ScreenRect> screens;
    for (const OverlayScreen& screen : platform_->screens()) {
        screens.push_back(screen.frame);
    }
    std::vector<ScreenRect> covered;
    for (const auto& window : overlayWindows_) {
        covered.push_back(window->frame());
    }
    for (const auto& window : coverWindows_) {
        covered.push_back(window->frame());
    }
    for (const ScreenRect& area : uncoveredAreas(screens, covered)) {
        auto cover = platform_->makeCoverWindow(area, coverColor_);
        cover->orderFrontRegardless();
        coverWindows_.push_back(std::move(cover));
    }
}

void LockOverlayManager::after(Duration delay, std::function<void()> work) {
    clock_->scheduleAt(clock_->now() + delay, [alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (!alive.expired()) {
            work();
        }
    });
}

}  // namespace lumenvale
